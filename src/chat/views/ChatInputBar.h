#pragma once

// The input card at the foot of the chat panel and the error banner above
// it.
//
// ChatInputBar: a rounded card (radius 18, the text-background fill, a
// thin outline) holding, top to bottom, the strip of pending attachments
// (only while there are some), the composer framed to the height it
// reports, and the control row: the attach menu ("Upload File"; "Attach
// Page" in a document's chat), the model and settings menu, and the send
// disc (enabled while canSend) or, while an answer streams, the stop disc.
// It keeps no chat state: every control reads or calls the chat.
//
// "Upload File" asks for one image through an injectable picker (a modal
// QFileDialog by default), then reads and decodes the file on a worker:
// the result is attached, or the banner says why not; an unreadable file
// adds nothing and says nothing.
//
// ChatErrorBanner: while the chat has an error, its text cut to two lines
// beside a yellow warning symbol, and "Dismiss", which clears the error.
//
// Main thread only.

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QMenu;
class QPushButton;

namespace vesk {

class AttachmentPreviewStrip;
class ChatInputTextView;
class ChatModelMenuButton;
class ChatViewModel;

// A 28-point round button of the control row: the attach circle, the send
// disc or the stop disc.
class ChatRoundButton final : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Kind { attach, send, stop };
    ChatRoundButton(Kind kind, const QString &tooltip, QWidget *parent = nullptr);

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] QSize sizeHint() const override { return {28, 28}; }
    // The disc's fill as drawn now (send: primary when enabled, else gray).
    [[nodiscard]] QColor discFill() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Kind m_kind;
};

class ChatErrorBanner final : public QWidget
{
    Q_OBJECT
public:
    explicit ChatErrorBanner(ChatViewModel *chat, QWidget *parent = nullptr);

    [[nodiscard]] QString fullText() const { return m_text; }
    // The text as shown: at most two lines, the second ending in "…" when cut.
    [[nodiscard]] QString displayedText() const;
    [[nodiscard]] int displayedLineCount() const;
    [[nodiscard]] QPushButton *dismissButton() const { return m_dismiss; }

    // `text` laid out in `width` with `font`, cut to `lines` lines.
    [[nodiscard]] static QStringList cutToLines(const QString &text, const QFont &font, int width, int lines);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void sync();
    void relayoutText();

    QPointer<ChatViewModel> m_chat;
    QString m_text;
    QLabel *m_label;
    QPushButton *m_dismiss;
};

class ChatInputBar final : public QWidget
{
    Q_OBJECT
public:
    // Asks for one image file; none when the user cancels.
    using ImageFilePicker = std::function<std::optional<QString>(QWidget *parent)>;

    explicit ChatInputBar(ChatViewModel *chat, QWidget *parent = nullptr);
    ~ChatInputBar() override;

    [[nodiscard]] ChatInputTextView *composer() const { return m_composer; }
    [[nodiscard]] AttachmentPreviewStrip *attachmentStrip() const { return m_strip; }
    [[nodiscard]] ChatRoundButton *attachButton() const { return m_attach; }
    [[nodiscard]] QMenu *attachMenu() const { return m_attachMenu; }
    [[nodiscard]] ChatModelMenuButton *modelMenuButton() const { return m_modelMenu; }
    [[nodiscard]] ChatRoundButton *sendButton() const { return m_send; }
    [[nodiscard]] ChatRoundButton *stopButton() const { return m_stop; }

    // The "Upload File" entry: picker, then the worker's read and decode.
    void uploadFile();
    void setImageFilePicker(ImageFilePicker picker) { m_picker = std::move(picker); }
    // The default picker: a modal dialog limited to image files.
    [[nodiscard]] static std::optional<QString> runImageFileDialog(QWidget *parent);

signals:
    // An upload ended (attached, refused, unreadable or cancelled).
    void uploadFinished();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateControls();
    void updateStrip();

    QPointer<ChatViewModel> m_chat;
    AttachmentPreviewStrip *m_strip;
    QWidget *m_stripHolder;
    ChatInputTextView *m_composer;
    ChatRoundButton *m_attach;
    QMenu *m_attachMenu;
    ChatModelMenuButton *m_modelMenu;
    ChatRoundButton *m_send;
    ChatRoundButton *m_stop;
    ImageFilePicker m_picker;
};

} // namespace vesk
