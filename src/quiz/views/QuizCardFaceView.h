#pragma once

// The face of the card under review, one look per kind of content, each
// before and after the answer is revealed; a choice card also shows the
// option that was picked. The face only shows: a pick is reported through
// choicePicked and the review screen decides what follows. Main thread.

#include "quiz/QuizContent.h"

#include <QFuture>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace vesk {

class QuizMarkdownLabel;

// The two fixed colours of the faces and rating row.
[[nodiscard]] QColor quizGreen(); // "199d00"
[[nodiscard]] QColor quizRed();   // "ff375b"

// Cloze text with each gap as a "___" code span (hidden) or its answer in
// bold (revealed); a per-gap hint is never shown.
[[nodiscard]] QString clozeMarkdown(const QString &text, bool revealed);

// The look of one option of a choice card.
enum class ChoiceOptionState { neutral, correct, wrong };
[[nodiscard]] ChoiceOptionState choiceOptionState(int option, std::optional<int> picked, qint64 correctIndex);

// An occlusion mask's rectangle in fractions of the image; a missing key, a
// number that is not finite and the parts outside 0..1 count as 0 / are cut.
[[nodiscard]] QRectF occlusionMaskRect(const QMap<QString, double> &mask);

// Reads an occlusion image from a file path, refusing what is no image, an
// empty image or one too large to decode safely (an empty image is the
// refusal). Blocks on the disk; any thread.
[[nodiscard]] QImage loadOcclusionImage(const QString &path);

// A picked choice, as a push button that paints its state.
class QuizChoiceOption final : public QWidget
{
    Q_OBJECT
public:
    QuizChoiceOption(int index, const QString &text, QWidget *parent = nullptr);
    [[nodiscard]] int index() const { return m_index; }
    void setState(ChoiceOptionState state);
    [[nodiscard]] ChoiceOptionState state() const { return m_state; }
    [[nodiscard]] QString symbolName() const;
    [[nodiscard]] QString text() const;
    // Whether a click picks: false once an option is picked. Kept apart from
    // the enabled state, which would grey the text and the mark.
    void setPickable(bool pickable);
    [[nodiscard]] bool isPickable() const { return m_pickable; }
    // A click as the mouse gives it; nothing unless pickable.
    void click();

signals:
    void clicked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void refreshIcon();

    int m_index;
    ChoiceOptionState m_state = ChoiceOptionState::neutral;
    QLabel *m_icon;
    QuizMarkdownLabel *m_text;
    bool m_hovered = false;
    bool m_pickable = true;
};

// The image of an occlusion card with its masks over it.
class QuizOcclusionImage final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal maskOpacity READ maskOpacity WRITE setMaskOpacity)
public:
    static constexpr int maxHeight = 300;
    QuizOcclusionImage(QImage image, OcclusionContent content, QWidget *parent = nullptr);
    void setRevealed(bool revealed);
    [[nodiscard]] qreal maskOpacity() const { return m_maskOpacity; }
    void setMaskOpacity(qreal opacity);
    // The image's rectangle inside the widget.
    [[nodiscard]] QRectF imageRect() const;

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    OcclusionContent m_content;
    qreal m_maskOpacity = 1;
};

class QuizCardFaceView final : public QWidget
{
    Q_OBJECT
public:
    explicit QuizCardFaceView(QWidget *parent = nullptr);

    void setContent(const QuizContent &content);
    [[nodiscard]] const QuizContent &content() const { return m_content; }
    void setRevealed(bool revealed);
    void setSelectedChoiceIndex(std::optional<int> index);

    [[nodiscard]] QList<QuizChoiceOption *> choiceOptions() const { return m_options; }
    // An ordering card's items as now placed; the user moves them until
    // the reveal, which marks each place right or wrong.
    [[nodiscard]] QStringList orderingItems() const;
    [[nodiscard]] bool isOrderRight() const;
    void moveOrderingItem(int from, int to);
    // The occlusion image once it has loaded, else none.
    [[nodiscard]] QuizOcclusionImage *occlusionImage() const { return m_occlusion; }
    // True while an occlusion image is being read.
    [[nodiscard]] bool isLoadingImage() const { return m_loadingImage; }
    // Every text the face shows now, top to bottom (Markdown as its plain
    // text), for reading back what is drawn.
    [[nodiscard]] QStringList visibleTexts() const;

signals:
    void choicePicked(int index);
    // The face's height may have changed (an image arrived).
    void contentLaidOut();

private:
    void rebuild();
    void applyState();
    void buildOcclusion(const OcclusionContent &occlusion, QVBoxLayout *column);
    void imageLoaded(const QString &path, const QImage &image);
    void clear();
    void fillOrdering();

    QuizContent m_content;
    bool m_revealed = false;
    std::optional<int> m_selected;

    // What applyState toggles; each set only for the faces that have it.
    QuizMarkdownLabel *m_question = nullptr;
    QList<QWidget *> m_revealedOnly;
    QList<QWidget *> m_hiddenOnly;
    QList<QuizChoiceOption *> m_options;
    QList<int> m_order;
    QWidget *m_orderingList = nullptr;
    QPointer<QuizOcclusionImage> m_occlusion;
    QWidget *m_imageSlot = nullptr;
    bool m_loadingImage = false;
    int m_generation = 0;
    QString m_cachedImagePath;
    QImage m_cachedImage;
};

} // namespace vesk
