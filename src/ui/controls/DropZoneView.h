#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>

class QMimeData;
class QVariantAnimation;

namespace vesk {

// A large dashed box that takes files of given types by drag and drop or by a
// click that opens the file chooser, and hands them to its owner as file
// URLs. Types are MIME type names in order of preference; "image/*" stands
// for every image type. Main thread.
class DropZoneView final : public QWidget
{
    Q_OBJECT
public:
    DropZoneView(QStringList supportedTypes, QString label, QString icon,
                 std::function<void(const QList<QUrl> &)> onDrop, QWidget *parent = nullptr);

    [[nodiscard]] bool isTargeted() const { return m_targeted; }
    // The files of a drop that the box accepts, in drop order; one entry per
    // dropped item, taken by the first supported type it matches.
    [[nodiscard]] QList<QUrl> acceptedFiles(const QMimeData *mime) const;
    // The type that accepts a file (the first matching), or empty.
    [[nodiscard]] QString matchingType(const QUrl &file) const;
    // Handles a drop: calls onDrop when at least one file was accepted.
    void handleDrop(const QMimeData *mime);
    // Opens the file chooser; calls onDrop with the chosen files.
    void chooseFiles();
    // The Browse dialog's filters for the types; a family ("image/*")
    // lists every pattern of that family.
    [[nodiscard]] static QStringList nameFilters(const QStringList &types);

    // Replaces the modal file chooser (tests): returns the chosen files.
    std::function<QList<QUrl>()> fileChooser;

    // Colours of the current state (animated over 0.2 s).
    [[nodiscard]] QColor borderColor() const;
    [[nodiscard]] QColor fillColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setTargeted(bool targeted);

    QStringList m_types;
    QString m_label;
    QString m_icon;
    std::function<void(const QList<QUrl> &)> m_onDrop;
    bool m_targeted = false;
    qreal m_amount = 0; // 0 idle ... 1 targeted
    QVariantAnimation *m_animation;
};

} // namespace vesk
