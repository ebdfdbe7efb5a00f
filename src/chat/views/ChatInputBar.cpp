/*
 * Builds the chat's input area: the attachment strip, the text composer and a row with the attach,
 * model, send and stop buttons, together with the banner that shows the chat's error. Clicks call
 * the chat, and its change signals lead back to updateControls(), updateStrip() or the banner's
 * sync(), which read the chat's state again. An uploaded image takes a longer path, from the file
 * picker to a worker thread and back to the GUI thread, where it can become an attachment or an
 * error message.
 */
#include "chat/views/ChatInputBar.h"

#include "chat/views/AttachmentPreviewStrip.h"
#include "chat/views/ChatInputTextView.h"
#include "chat/views/ChatModelMenuButton.h"

#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "chat/ChatInputRules.h"
#include "chat/ChatViewModel.h"
#include "platform/core/WorkerPool.h"

#include <QFileDialog>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace vesk {

// --- ChatRoundButton ---------------------------------------------------------------

ChatRoundButton::ChatRoundButton(Kind kind, const QString &tooltip, QWidget *parent)
    : QAbstractButton(parent), m_kind(kind)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::ArrowCursor);
    // A click leaves the keyboard focus where it was, so typing can go on in the composer.
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(28, 28);
}

// The enabled state matters only for the send disc, which turns into a grey of 30 % opacity when
// disabled.
QColor ChatRoundButton::discFill() const
{
    switch (m_kind) {
    case Kind::attach:
        return Qt::transparent;
    case Kind::send:
        return isEnabled() ? style::primary() : QColor::fromRgbF(0.5, 0.5, 0.5, 0.3);
    case Kind::stop:
        return style::primary();
    }
    return Qt::transparent;
}

void ChatRoundButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so that the outline stays inside the widget: at 28 px the circle spans
    // 0.5 to 27.5. The glyphs are centred from their own sizes, such as (28 - 15) / 2 = 6.5 for
    // the plus.
    const QRectF box(0.5, 0.5, width() - 1.0, height() - 1.0);
    const QColor background = style::windowBackground();
    switch (m_kind) {
    case Kind::attach: {
        p.setPen(QPen(style::primary(0.15), 0.5));
        p.setBrush(isDown() ? style::primary(0.08) : Qt::transparent);
        p.drawEllipse(box);
        const QPixmap plus = symbols::pixmap(namedSymbol(u"plus"), style::secondaryText(), 15, devicePixelRatioF());
        p.drawPixmap(QPointF((width() - 15) / 2.0, (height() - 15) / 2.0), plus);
        break;
    }
    case Kind::send: {
        p.setPen(Qt::NoPen);
        p.setBrush(discFill());
        p.drawEllipse(box);
        const QPixmap arrow = symbols::pixmap(namedSymbol(u"arrow.up"), background, 14, devicePixelRatioF());
        p.drawPixmap(QPointF((width() - 14) / 2.0, (height() - 14) / 2.0), arrow);
        break;
    }
    case Kind::stop: {
        p.setPen(Qt::NoPen);
        p.setBrush(discFill());
        p.drawEllipse(box);
        p.setBrush(background);
        p.drawRoundedRect(QRectF((width() - 10) / 2.0, (height() - 10) / 2.0, 10, 10), 2.5, 2.5);
        break;
    }
    }
}

// --- ChatErrorBanner -----------------------------------------------------------------

ChatErrorBanner::ChatErrorBanner(ChatViewModel *chat, QWidget *parent)
    : QWidget(parent), m_chat(chat)
{
    setObjectName(QStringLiteral("errorBanner"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 6, 10, 6);
    layout->setSpacing(8);
    auto *icon = new QLabel(this);
    const qreal bodyPoints = style::bodyFont().pointSizeF();
    // pointSizeF() is -1 for a font sized in pixels; the icon size is then 13.
    const int bodySize = bodyPoints > 0 ? int(std::lround(bodyPoints)) : 13;
    icon->setPixmap(symbols::pixmap(namedSymbol(u"exclamationmark.triangle.fill"), style::systemYellow(), bodySize,
                                    devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    m_label = new QLabel(this);
    m_label->setFont(style::systemFont(12)); // callout
    QPalette p = m_label->palette();
    p.setColor(QPalette::WindowText, style::primaryText());
    m_label->setPalette(p);
    m_label->setTextFormat(Qt::PlainText);
    // With the width hint ignored, a long message can't widen the banner; relayoutText() cuts it
    // to the width the layout gives.
    m_label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_dismiss = new QPushButton(tr("Dismiss"), this);
    m_dismiss->setFlat(true);
    m_dismiss->setFont(style::systemFont(12));
    m_dismiss->setCursor(Qt::ArrowCursor);
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    layout->addWidget(m_label, 1);
    layout->addWidget(m_dismiss, 0, Qt::AlignVCenter);
    // Only the chat's message is cleared here; the banner hides when errorMessageChanged brings it
    // to sync().
    connect(m_dismiss, &QPushButton::clicked, this, [this] {
        if (m_chat)
            m_chat->setErrorMessage(std::nullopt);
    });
    if (chat)
        connect(chat, &ChatViewModel::errorMessageChanged, this, &ChatErrorBanner::sync);
    sync();
}

void ChatErrorBanner::sync()
{
    // The conditional makes a temporary, and binding it to a const reference keeps it alive to the
    // end of the function.
    const auto &message = m_chat ? m_chat->errorMessage() : std::optional<QString>{};
    m_text = message.value_or(QString());
    relayoutText();
    setVisible(message.has_value());
}

// Lets QTextLayout find the breaks and returns at most the given number of lines. With lines = 2,
// the first pass stores the first line as wrapped; the second has out.size() == 1, so it takes all
// the remaining text and elides it. A text that fits in one line ends at the invalid second line.
// Empty text, or a width or line count of zero or less, gives an empty list.
QStringList ChatErrorBanner::cutToLines(const QString &text, const QFont &font, int width, int lines)
{
    QStringList out;
    if (text.isEmpty() || width <= 0 || lines <= 0)
        return out;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // Lines can be created only between beginLayout() and endLayout(), so the loop leaves by
    // break, not return.
    layout.beginLayout();
    while (out.size() < lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (out.size() == lines - 1) {
            // The last allowed line takes the rest, elided.
            const QString rest = text.mid(line.textStart());
            // A line feed left in the rest would add a line beyond the limit, so each becomes a
            // space.
            out << QFontMetrics(font).elidedText(QString(rest).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                                                 Qt::ElideRight, width);
            break;
        }
        out << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

// Cuts from the full m_text, not from the label, so words return when the banner grows. The
// minimum of 40 px covers a label that the layout hasn't given a useful width yet.
void ChatErrorBanner::relayoutText()
{
    const int width = std::max(40, m_label->width());
    m_label->setText(cutToLines(m_text, m_label->font(), width, 2).join(QLatin1Char('\n')));
}

QString ChatErrorBanner::displayedText() const
{
    return m_label->text();
}

int ChatErrorBanner::displayedLineCount() const
{
    return m_label->text().isEmpty() ? 0 : int(m_label->text().count(QLatin1Char('\n'))) + 1;
}

void ChatErrorBanner::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayoutText();
}

void ChatErrorBanner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor fill = style::systemYellow();
    fill.setAlphaF(0.15);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
}

// --- ChatInputBar ----------------------------------------------------------------------

ChatInputBar::ChatInputBar(ChatViewModel *chat, QWidget *parent)
    : QWidget(parent), m_chat(chat), m_picker(&ChatInputBar::runImageFileDialog)
{
    setObjectName(QStringLiteral("inputBar"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_stripHolder = new QWidget(this);
    auto *stripLayout = new QVBoxLayout(m_stripHolder);
    stripLayout->setContentsMargins(10, 6, 10, 0);
    m_strip = new AttachmentPreviewStrip(m_stripHolder);
    stripLayout->addWidget(m_strip);
    layout->addWidget(m_stripHolder);

    auto *composerHolder = new QWidget(this);
    auto *composerLayout = new QVBoxLayout(composerHolder);
    composerLayout->setContentsMargins(14, 12, 14, 6);
    m_composer = new ChatInputTextView(composerHolder);
    m_composer->setObjectName(QStringLiteral("chatInput"));
    // Read once: the placeholder and the "Attach Page" entry below depend on the chat having a
    // parent document at construction.
    m_composer->setPlaceholder(chatInputPlaceholder(chat && chat->parentDocument()));
    composerLayout->addWidget(m_composer);
    layout->addWidget(composerHolder);

    auto *row = new QWidget(this);
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(14, 0, 14, 10);
    rowLayout->setSpacing(6);
    m_attach = new ChatRoundButton(ChatRoundButton::Kind::attach, tr("Add attachment"), row);
    m_attachMenu = new QMenu(this);
    QAction *upload = m_attachMenu->addAction(symbols::icon(namedSymbol(u"arrow.up.doc"), style::primaryText()),
                                              tr("Upload File"));
    connect(upload, &QAction::triggered, this, &ChatInputBar::uploadFile);
    if (chat && chat->parentDocument()) {
        QAction *page = m_attachMenu->addAction(symbols::icon(namedSymbol(u"doc.viewfinder"), style::primaryText()),
                                                tr("Attach Page"));
        connect(page, &QAction::triggered, this, [this] {
            if (m_chat)
                m_chat->addPageImageAttachment();
        });
    }
    connect(m_attach, &QAbstractButton::clicked, this,
            [this] { m_attachMenu->popup(m_attach->mapToGlobal(QPoint(0, m_attach->height() + 2))); });
    m_modelMenu = new ChatModelMenuButton(row);
    m_send = new ChatRoundButton(ChatRoundButton::Kind::send, tr("Send message (↩)"), row);
    m_stop = new ChatRoundButton(ChatRoundButton::Kind::stop, tr("Stop generating"), row);
    rowLayout->addWidget(m_attach);
    rowLayout->addWidget(m_modelMenu);
    rowLayout->addStretch(1);
    rowLayout->addWidget(m_send);
    rowLayout->addWidget(m_stop);
    layout->addWidget(row);

    m_strip->setOnRemove([this](const QUuid &id) {
        if (m_chat)
            m_chat->removeAttachment(id);
    });
    connect(m_send, &QAbstractButton::clicked, this, [this] {
        // The same test that enables the button, made again on the chat's state at the click.
        if (m_chat && canSend(m_chat->inputText(), m_chat->activeTokens()))
            m_chat->send();
    });
    connect(m_stop, &QAbstractButton::clicked, this, [this] {
        if (m_chat)
            m_chat->stopStreaming();
    });
    if (chat) {
        connect(chat, &ChatViewModel::inputTextChanged, this, &ChatInputBar::updateControls);
        connect(chat, &ChatViewModel::activeTokensChanged, this, &ChatInputBar::updateControls);
        connect(chat, &ChatViewModel::isStreamingChanged, this, &ChatInputBar::updateControls);
        connect(chat, &ChatViewModel::pendingAttachmentsChanged, this, &ChatInputBar::updateStrip);
    }
    updateControls();
    updateStrip();
}

ChatInputBar::~ChatInputBar() = default;

// Send and stop take turns at the end of the row, so exactly one is shown. Without a chat, send
// shows but is disabled. The enabled state is set even while streaming hides the button, so it is
// right when the button returns.
void ChatInputBar::updateControls()
{
    const bool streaming = m_chat && m_chat->isStreaming();
    m_send->setVisible(!streaming);
    m_stop->setVisible(streaming);
    m_send->setEnabled(m_chat && canSend(m_chat->inputText(), m_chat->activeTokens()));
    m_send->update();
}

void ChatInputBar::updateStrip()
{
    const QList<agent::TurnAttachment> pending = m_chat ? m_chat->pendingAttachments() : QList<agent::TurnAttachment>{};
    m_strip->setAttachments(pending);
    // Hiding the holder and not just the strip also removes its 6 px top margin.
    m_stripHolder->setVisible(!pending.isEmpty());
}

// Runs modally, so it returns after the dialog closes; nullopt means cancelled or no file chosen.
std::optional<QString> ChatInputBar::runImageFileDialog(QWidget *parent)
{
    QFileDialog dialog(parent, uploadImageDialogTitle());
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(uploadImageNameFilters());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

// uploadFinished() is emitted whether the image was attached, refused or never picked. If the bar
// is destroyed during the read, its child watcher goes too, and neither the chat nor the signal is
// reached.
void ChatInputBar::uploadFile()
{
    const std::optional<QString> path = m_picker ? m_picker(window()) : std::nullopt;
    if (!path || path->isEmpty()) {
        emit uploadFinished();
        return;
    }
    auto *watcher = new QFutureWatcher<UploadedImage>(this);
    // Connected before setFuture(), so a read that ends quickly can't finish unseen. The handler
    // runs on the GUI thread, where the chat may be used.
    connect(watcher, &QFutureWatcher<UploadedImage>::finished, this, [this, watcher] {
        const UploadedImage result = watcher->result();
        // Deleted later because this runs inside the watcher's own signal.
        watcher->deleteLater();
        if (m_chat) {
            if (result.outcome == UploadedImage::Outcome::attached)
                m_chat->addImageAttachment(result.data, result.label);
            else if (result.outcome == UploadedImage::Outcome::refused)
                m_chat->setErrorMessage(result.error);
        }
        emit uploadFinished();
    });
    // The path is captured by value, as the local optional may be gone before the worker reads it.
    watcher->setFuture(QtConcurrent::run(workerPool(), [file = *path] { return readUploadedImage(file); }));
}

void ChatInputBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(style::primary(0.2), 1));
    p.setBrush(palette().color(QPalette::Base));
    // Half a pixel in, the 1 px outline lies fully inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
}

} // namespace vesk
