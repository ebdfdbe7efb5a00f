#pragma once

// An image-occlusion card to practise: masks lie over parts of the image; a
// click lifts one over 0.25 s, and the legend below lists the labels of the
// lifted masks in label order. The image is read off the main thread, at
// most 300 points high; one that cannot be read (or is empty) shows "Image
// not found". Main thread.

#include "quiz/QuizContent.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPair>
#include <QSet>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace vesk {

class OcclusionImageArea;

class OcclusionQuizView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int maxImageHeight = 300;
    static constexpr int revealMs = 250;

    OcclusionQuizView(OcclusionContent content, QSet<int> revealedMasks, QWidget *parent = nullptr);

    void reveal(int mask);
    [[nodiscard]] const QSet<int> &revealedMasks() const { return m_revealed; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool isImageMissing() const { return !m_loading && m_image.isNull(); }
    // The text on mask i: its label, or "?" past the end of the labels.
    [[nodiscard]] QString maskText(int mask) const;
    // (number counted from 1, label) per legend row, top to bottom.
    [[nodiscard]] QList<QPair<int, QString>> legendEntries() const;
    [[nodiscard]] OcclusionImageArea *imageArea() const { return m_area; }
    [[nodiscard]] QLabel *missingLabel() const { return m_missing; }

signals:
    // The image was read (or found missing) and laid out.
    void imageReady();

private:
    void imageLoaded(const QImage &image);
    void refreshLegend();

    OcclusionContent m_content;
    QSet<int> m_revealed;
    QImage m_image;
    bool m_loading = true;
    OcclusionImageArea *m_area = nullptr;
    QLabel *m_missing = nullptr;
    QWidget *m_legend = nullptr;
    QVBoxLayout *m_legendLayout = nullptr;
    QList<QPair<int, QString>> m_legendEntries;
};

// The fitted image with its masks; a click on a covered mask reports it.
class OcclusionImageArea final : public QWidget
{
    Q_OBJECT
public:
    OcclusionImageArea(QImage image, const OcclusionContent &content, const QSet<int> &revealed, QWidget *parent);

    // Where the image is drawn: as wide as fits, at most 300 high.
    [[nodiscard]] QRectF imageRect() const;
    // Mask i in widget coordinates (values as given, a number that is not
    // finite as 0).
    [[nodiscard]] QRectF maskRect(int mask) const;
    [[nodiscard]] qreal maskOpacity(int mask) const { return m_opacity.value(mask, 1.0); }
    // Fades mask i out.
    void uncover(int mask);
    // The topmost covered mask under a point, or -1.
    [[nodiscard]] int maskAt(const QPointF &point) const;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return {40, heightForWidth(40)}; }

signals:
    void maskClicked(int mask);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    [[nodiscard]] QSizeF fittedSize(qreal width) const;

    QImage m_image;
    QList<QRectF> m_masks; // fractions
    QStringList m_texts;
    QHash<int, qreal> m_opacity;
};

} // namespace vesk
