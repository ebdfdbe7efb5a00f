#pragma once

// The chat composer: the multi-line field in which the user writes a
// message. Return sends, Shift+Return or Ctrl+Return breaks the line; "/"
// at the start (after chips and blanks only) opens the completion popup
// over the installed skills; a chosen entry becomes a chip (one U+FFFC
// drawn by ChatTokenObject) followed by a space; an image or an image file
// on the clipboard is pasted as PNG; the context menu is the standard one,
// trimmed, with symbols. Its height follows the text between 40 and 180
// and is written on the next event-loop turn.
//
// Text and chips travel apart. The host sees the text without chips
// (trimmed of spaces and tabs at both ends, line breaks kept) through a
// two-way binding - boundText()/setBoundText() and boundTextEdited() - and
// the chips, in text order, through the active-tokens callback. A change
// of the reset token clears text and chips; a bound text that differs from
// the composer's replaces everything (chips included). Neither host-side
// change calls back. `isUpdating` keeps the two directions from feeding
// each other. insertToken() is the only way a chip gets in: pasted text
// loses any U+FFFC it carries.
//
// Completion: closed (no panel, no trigger) or open (panel and trigger
// location). Opened by "/", closed by Escape, Return, a choice, deleting
// the trigger, moving the caret before the query, a new trigger, a reset,
// and the panel dismissing itself when the application or the window turns
// inactive. Without a window of its own (a top-level composer) no panel
// opens and the trigger stays inert until the next dismissal.
//
// An input-method composition is never sent: Return during one commits it.
//
// Main thread only.

#include "chat/ChatCompletionItem.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QString>
#include <QTextEdit>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QMenu;
class QMimeData;

namespace vesk {

class ChatCompletionPanel;

class ChatInputTextView final : public QTextEdit
{
    Q_OBJECT
public:
    // The panel's weak handle to its composer; the composer fills it in.
    class FocusRef
    {
    public:
        QPointer<ChatInputTextView> textView;
    };

    static constexpr qreal kMinimumHeight = 40;
    static constexpr qreal kMaximumHeight = 180;
    static constexpr qreal kInsetHeight = 4;
    static constexpr qreal kHeightWriteThreshold = 0.5;

    explicit ChatInputTextView(QWidget *parent = nullptr);
    ~ChatInputTextView() override;

    // --- Inputs ---------------------------------------------------------------
    void setPlaceholder(const QString &text);
    [[nodiscard]] QString placeholder() const { return m_placeholder; }
    void setOnSend(std::function<void()> action) { m_onSend = std::move(action); }
    // None: pasting gives plain text only.
    void setOnPasteImage(std::function<void(const QByteArray &)> action) { m_onPasteImage = std::move(action); }
    void setOnActiveTokensChanged(std::function<void(const QList<ChatCompletionItem> &)> action)
    {
        m_onActiveTokensChanged = std::move(action);
    }
    // A fixed list of "/" items (drops any source).
    void setSlashItems(QList<ChatCompletionItem> items)
    {
        m_slashSource = {};
        m_slashItems = std::move(items);
    }
    // Where the "/" items come from: asked each time "/" may open the
    // list, so skills enabled meanwhile are offered at once.
    void setSlashItemsSource(std::function<QList<ChatCompletionItem>()> source)
    {
        m_slashSource = std::move(source);
        if (m_slashSource)
            m_slashItems = m_slashSource();
    }
    [[nodiscard]] const QList<ChatCompletionItem> &slashItems() const { return m_slashItems; }
    void setFocusRef(std::shared_ptr<FocusRef> ref);
    // The first value is only remembered; every later change clears.
    void setResetToken(qint64 token);

    // --- Bindings ---------------------------------------------------------------
    [[nodiscard]] const QString &boundText() const { return m_boundText; }
    // The host's side: a text that differs from the composer's replaces it.
    void setBoundText(const QString &text);
    // The height the host gives the composer (also its fixed height).
    [[nodiscard]] qreal contentHeight() const { return m_contentHeight; }
    void setContentHeight(qreal height);

    // --- Content ------------------------------------------------------------------
    // The text without chips, trimmed of spaces and tabs at both ends.
    [[nodiscard]] QString plainText() const;
    // The chips' items in text order.
    [[nodiscard]] QList<ChatCompletionItem> tokenItems() const;
    // Whether a chip with the "/" trigger (a skill) is in the text.
    [[nodiscard]] bool hasSkillToken() const;
    // Replaces [location, location + length) with a chip of the item and a
    // space and puts the caret after the space; the range is clamped to the
    // text. Then the binding and the chip callback are told.
    void insertToken(const ChatCompletionItem &item, int location, int length);

    // --- Completion ------------------------------------------------------------------
    void dismissCompletion();
    // The open popup; null while completion is closed.
    [[nodiscard]] ChatCompletionPanel *completionPanel() const;
    [[nodiscard]] std::optional<int> triggerLocation() const { return m_triggerLocation; }

    // --- Looks ----------------------------------------------------------------------
    // The placeholder label; null until first needed.
    [[nodiscard]] QLabel *placeholderLabel() const { return m_placeholderLabel; }
    // Whether an input-method composition is in progress.
    [[nodiscard]] bool hasMarkedText() const;
    // The trimmed standard menu with symbols, as the context menu shows it;
    // the caller owns it.
    [[nodiscard]] QMenu *makeContextMenu();
    // The titles left out of the context menu.
    [[nodiscard]] static const QSet<QString> &excludedMenuTitles();
    // The symbol of a context-menu entry by its title (without mnemonic).
    [[nodiscard]] static std::optional<QString> contextMenuSymbol(const QString &title);
    // PNG bytes of what an image paste of `source` takes: an image, or a
    // local file named with an image extension (any letter case); none
    // when there is neither or it cannot be read or encoded.
    [[nodiscard]] static std::optional<QByteArray> pastedImagePNG(const QMimeData &source);

signals:
    // The composer's side of the text binding.
    void boundTextEdited(const QString &text);
    // The composer wrote a new content height.
    void contentHeightChanged(qreal height);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    QMimeData *createMimeDataFromSelection() const override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The document walked once: its text without chips (untrimmed) and the
    // chips' items in order.
    struct Content
    {
        QString text;
        QList<ChatCompletionItem> items;
    };
    [[nodiscard]] Content content() const;

    // Text view to binding, then placeholder and height.
    void syncText(const Content &content);
    void recalculateHeight();
    void updatePlaceholder(const Content &content);
    void updatePlaceholder() { updatePlaceholder(content()); }
    void notifyTokens(const Content &content);
    void documentEdited();
    void hostUpdate();
    void clearContent();
    void applyInsets();
    void resetTypingFormat();
    void commitComposition();
    [[nodiscard]] int caretOffset() const;
    [[nodiscard]] bool slashAllowed() const;

    bool handleCompletionKey(QKeyEvent *event);
    void showCompletion(const QString &trigger, const QList<ChatCompletionItem> &items);
    void refilterCompletion();
    void chooseCompletion(const ChatCompletionItem &item);
    void panelDismissed(ChatCompletionPanel *panel);

    std::function<void()> m_onSend;
    std::function<void(const QByteArray &)> m_onPasteImage;
    std::function<void(const QList<ChatCompletionItem> &)> m_onActiveTokensChanged;
    QList<ChatCompletionItem> m_slashItems;
    std::function<QList<ChatCompletionItem>()> m_slashSource;
    std::shared_ptr<FocusRef> m_focusRef;
    QString m_placeholder;
    QLabel *m_placeholderLabel = nullptr;
    QString m_boundText;
    qreal m_contentHeight = kMinimumHeight;
    std::optional<qint64> m_lastResetToken;
    bool m_isUpdating = false;
    bool m_programmaticEdit = false;

    QPointer<ChatCompletionPanel> m_completionPanel;
    std::optional<QString> m_triggerChar;
    std::optional<int> m_triggerLocation;
};

} // namespace vesk
