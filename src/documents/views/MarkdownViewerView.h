#pragma once

// MarkdownViewerView: the content of a Markdown tab. A toolbar row (zen
// button, edit/preview switch) over the source editor or the rendered
// preview, as the setting "noteEditorMode" says (one setting for every tab
// and the note editor); in zen mode only the preview, in a centred column
// at most 780 wide, with an exit button in the corner.
//
// Edits go to the tab's model and to the tab's MarkdownAutosave (a child of
// the model, made here on first use), which writes the file 0.5 s after the
// last edit and then renames the library item after the first level-one
// heading. The viewer reloads the file's text when it is shown only while
// no save is pending, so leaving the tab and coming back within the pause
// keeps the edit. A failed write shows the tab's error alert; the next edit
// tries again. A read-only document (unreadable or not UTF-8) shows a
// notice and never saves. Typography follows the note-editor settings
// live. Main thread.

#include "documents/MarkdownAutosave.h"

#include <QFileSystemWatcher>
#include <QFont>
#include <QPointer>
#include <QWidget>

class QLabel;
class QToolButton;

namespace vesk {

class DocumentViewModel;
class MarkdownTextView;
class NotePreviewView;

class MarkdownViewerView final : public QWidget
{
    Q_OBJECT
public:
    // `scheduler` times the autosave when this viewer makes it (tests).
    explicit MarkdownViewerView(DocumentViewModel *model, QWidget *parent = nullptr,
                                MarkdownAutosave::Scheduler scheduler = {});
    ~MarkdownViewerView() override;

    // The family the editor asks for: the note font when overridden, else
    // "New York" for the serif global family, else ".AppleSystemUIFont".
    [[nodiscard]] static QString effectiveFontFamily();
    // That family at the effective size; the system font when the family
    // is the system name or not installed.
    [[nodiscard]] static QFont editorFont();

    // The tab's autosave, made on first use as the model's child.
    [[nodiscard]] static MarkdownAutosave *autosaveFor(DocumentViewModel *model,
                                                       MarkdownAutosave::Scheduler scheduler = {});
    // Renames the tab's item after the text's first level-one heading.
    static void syncTitleFromHeading(DocumentViewModel *model, const QString &text);
    // Stores pasted image bytes as "images/<UUID>.png" beside the file.
    [[nodiscard]] std::optional<QString> handleImagePaste(const QByteArray &bytes);
    void requestZenToggle();

    [[nodiscard]] MarkdownTextView *editor() const { return m_editor; }
    [[nodiscard]] NotePreviewView *preview() const { return m_preview; }
    [[nodiscard]] QWidget *toolbarRow() const { return m_toolbar; }
    [[nodiscard]] QToolButton *zenButton() const { return m_zenButton; }
    [[nodiscard]] QToolButton *exitZenButton() const { return m_exitZen; }
    [[nodiscard]] QToolButton *modeButton(int index) const { return m_modeButtons[index]; }
    [[nodiscard]] QLabel *readOnlyNotice() const { return m_notice; }
    [[nodiscard]] MarkdownAutosave *autosave() const { return m_autosave; }
    // The file changed on disk (the watcher calls it): taken when nothing
    // here is unsaved; otherwise the pending save asks before writing.
    void fileChangedOutside();
    // Brings the `index`-th heading (starting at `line`, 1-based) into view:
    // in the preview when it is shown, else in the editor.
    void showHeading(int index, int line);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void loadContent();
    // Takes the passage a link left for this document into the preview.
    void revealPendingPassage();
    void applyPreferences();
    void refreshMode();
    void textEdited(const QString &text);
    void placeExitButton();
    void takeText(const QString &text);

    QPointer<DocumentViewModel> m_model;
    QPointer<MarkdownAutosave> m_autosave;
    QWidget *m_toolbar;
    QToolButton *m_zenButton;
    QToolButton *m_modeButtons[2];
    QLabel *m_notice;
    QWidget *m_content;
    MarkdownTextView *m_editor;
    NotePreviewView *m_preview;
    QToolButton *m_exitZen;
    QFileSystemWatcher *m_watcher = nullptr;
};

} // namespace vesk
