#pragma once

// The in-depth explanation of one word: an overlay 280 points wide inside
// the window, hanging from the bottom edge of an anchor widget (the source
// box). It stays inside the window: moved left when it would leave it on
// the right, and shown above the anchor when there is more room there.
// When its text is taller than the room, its body scrolls.
//
// The header shows a spinner while the word is explained, the word, and a
// close button (closeRequested). A press anywhere outside it dismisses it
// (dismissed), leaving the explanation running.
//
// Main thread only.

#include <QFrame>
#include <QPointer>

class QLabel;
class QScrollArea;
class QToolButton;

namespace vesk {

class PopupSpinner;
class TranslationMarkdownView;

class TranslationWordPopover final : public QFrame
{
    Q_OBJECT
public:
    // Parented to the window of `anchor`.
    explicit TranslationWordPopover(QWidget *anchor);
    ~TranslationWordPopover() override;

    static constexpr int kWidth = 280;

    // The header's word and spinner, and the body's text.
    void setState(const QString &word, const QString &explanation, bool explaining);
    void open();
    // Hides without a signal.
    void close();
    [[nodiscard]] bool isOpen() const { return isVisible(); }

    [[nodiscard]] TranslationMarkdownView *body() const { return m_body; }
    [[nodiscard]] QLabel *wordLabel() const { return m_word; }
    [[nodiscard]] QToolButton *closeButton() const { return m_close; }
    [[nodiscard]] bool isBodySpinnerShown() const;
    [[nodiscard]] bool isHeaderSpinnerShown() const;
    // Places the popover again (the window or the anchor moved).
    void reposition();

signals:
    void closeRequested();
    void dismissed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_anchor;
    PopupSpinner *m_headerSpinner;
    QLabel *m_word;
    QToolButton *m_close;
    QWidget *m_bodySpinnerArea;
    QScrollArea *m_scroll;
    TranslationMarkdownView *m_body;
};

} // namespace vesk
