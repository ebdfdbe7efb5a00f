#pragma once

// The translation panel of a document's right side: a title, the language
// bar (source menu, swap, target menu), and a scrolling column with the
// source box (editor, speak and copy), the Translate / Stop button and the
// result box (error row, then the empty state or the rendered answer with
// speak and copy). A word selected in the source opens the explanation
// popover under the source box.
//
// The panel keeps no translation state: texts, languages, results and
// running requests live in the tab's translation and read-aloud models,
// which the host hands in. The panel remembers only which of its two texts
// it started reading and whether the popover is open; both start afresh
// each time it is shown.
//
// While shown, the panel follows the models through direct connections:
// a changed source text calls scheduleTranslation() inside the assignment
// (so a popup's flag, text, translate() sequence is answered before
// translate() runs), each changed language calls languagesChanged(), and
// the read-aloud model turning idle clears the playing section. Nothing
// found on screen when the panel appears counts as a change.
//
// Main thread only.

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace vesk {

class TranslationMarkdownView;
class TranslationSourceTextView;
class TranslationViewModel;
class TranslationWordPopover;
class VoiceViewModel;

class TranslationPanelView final : public QWidget
{
    Q_OBJECT
public:
    enum class PlayingSection { source, target };

    // voice may be null: then no speak button is shown.
    TranslationPanelView(TranslationViewModel *translation, VoiceViewModel *voice, QWidget *parent = nullptr);
    ~TranslationPanelView() override;

    [[nodiscard]] std::optional<PlayingSection> playingSection() const { return m_playing; }
    [[nodiscard]] bool isWordPopoverShown() const { return m_showWordPopover; }

    // The controls, for tests and screenshots.
    [[nodiscard]] TranslationSourceTextView *sourceEditor() const { return m_editor; }
    [[nodiscard]] QToolButton *sourceMenuButton() const { return m_sourceMenu; }
    [[nodiscard]] QToolButton *targetMenuButton() const { return m_targetMenu; }
    [[nodiscard]] QToolButton *swapButton() const { return m_swap; }
    [[nodiscard]] QPushButton *translateButton() const { return m_translate; }
    [[nodiscard]] QToolButton *speakButton(PlayingSection section) const;
    [[nodiscard]] QToolButton *sourceCopyButton() const { return m_sourceCopy; }
    [[nodiscard]] QToolButton *translationCopyButton() const { return m_targetCopy; }
    [[nodiscard]] QWidget *errorRow() const { return m_errorRow; }
    [[nodiscard]] QLabel *errorLabel() const { return m_errorLabel; }
    [[nodiscard]] QWidget *emptyState() const { return m_emptyState; }
    [[nodiscard]] TranslationMarkdownView *resultView() const { return m_result; }
    // Made when the first word is selected.
    [[nodiscard]] TranslationWordPopover *wordPopover() const;
    [[nodiscard]] QWidget *sourceBox() const { return m_sourceBox; }
    // The symbol a speak button shows now ("stop.fill" or
    // "speaker.wave.2.fill").
    [[nodiscard]] static QString symbolOf(const QToolButton *button);

    // The speak button of a section was pressed.
    void toggleSpeech(PlayingSection section);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void follow();
    void unfollow();
    void refresh();
    void fitResultHeight();
    void fillLanguageMenu(QToolButton *button, bool source);
    void wordSelected(const QString &word, const QString &sentence);
    void closePopover();
    [[nodiscard]] bool isPlaying(PlayingSection section) const;

    QPointer<TranslationViewModel> m_translation;
    QPointer<VoiceViewModel> m_voice;
    std::optional<PlayingSection> m_playing;
    bool m_showWordPopover = false;
    QList<QMetaObject::Connection> m_following;

    QToolButton *m_sourceMenu;
    QToolButton *m_swap;
    QToolButton *m_targetMenu;
    QScrollArea *m_scroll;
    QWidget *m_sourceBox;
    TranslationSourceTextView *m_editor;
    QToolButton *m_sourceSpeak;
    QToolButton *m_sourceCopy;
    QPushButton *m_translate;
    QWidget *m_errorRow;
    QLabel *m_errorLabel;
    QWidget *m_emptyState;
    QWidget *m_resultArea;
    TranslationMarkdownView *m_result;
    QToolButton *m_targetSpeak;
    QToolButton *m_targetCopy;
    QPointer<TranslationWordPopover> m_popover;
};

} // namespace vesk
