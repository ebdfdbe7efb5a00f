#pragma once

// The pending attachments above the composer: a sideways-scrolling row of
// chips without scroll bars (a vertical wheel scrolls it sideways). Each
// chip shows a 28-point preview (the image's thumbnail, or its symbol),
// "Page N" when the attachment has a page, "text selection" or "region
// capture", and a remove button that calls the remove callback once with
// the attachment's id. Thumbnails are decoded once per attachment id.
// Main thread only.

#include "VeskAgent/Turn.h"

#include <QHash>
#include <QImage>
#include <QScrollArea>
#include <QUuid>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace vesk {

class AttachmentChip final : public QWidget
{
    Q_OBJECT
public:
    AttachmentChip(const agent::TurnAttachment &attachment, const std::optional<QImage> &thumbnail,
                   QWidget *parent = nullptr);

    [[nodiscard]] QUuid attachmentId() const { return m_id; }
    [[nodiscard]] bool showsThumbnail() const { return m_thumbnail; }
    [[nodiscard]] QString symbolName() const { return m_symbol; }
    // Empty when the attachment has no page.
    [[nodiscard]] QString pageText() const;
    [[nodiscard]] QString kindText() const;
    [[nodiscard]] QToolButton *removeButton() const { return m_remove; }

signals:
    void removeRequested(const QUuid &id);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QUuid m_id;
    bool m_thumbnail = false;
    QString m_symbol;
    QLabel *m_page;
    QLabel *m_kind;
    QToolButton *m_remove;
};

class AttachmentPreviewStrip final : public QScrollArea
{
    Q_OBJECT
public:
    explicit AttachmentPreviewStrip(QWidget *parent = nullptr);

    void setAttachments(const QList<agent::TurnAttachment> &attachments);
    void setOnRemove(std::function<void(const QUuid &)> onRemove) { m_onRemove = std::move(onRemove); }

    [[nodiscard]] int chipCount() const { return int(m_chips.size()); }
    [[nodiscard]] AttachmentChip *chip(int index) const { return m_chips.value(index); }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    QWidget *m_row;
    QHBoxLayout *m_layout;
    QList<AttachmentChip *> m_chips;
    QHash<QUuid, std::optional<QImage>> m_thumbnails;
    std::function<void(const QUuid &)> m_onRemove;
};

} // namespace vesk
