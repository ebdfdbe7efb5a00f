// Screenshot scenes of the notes: the PDF tab's notes panel with its list,
// the editor on an open note in edit and preview, and the notes settings
// page.
#include "../ScreenshotScenes.h"

#include "app/DocumentTab.h"
#include "app/views/AppDelegate.h"
#include "notes/NotesViewModel.h"
#include "library/support/Preferences.h"
#include "settings/views/SettingsWindow.h"
#include "viewer/DocumentViewModel.h"

namespace vesk {
namespace notes_scenes {

// showNotes finds this note again by the title "Reading plan", so the heading here and the string
// compared there have to change together.
const char *const kPlan = "# Reading plan\n\nStart with the abstract, then **section 3**.\n\n"
                          "- Compare the attention figures [[Page 4]]\n- Check the training set-up\n\n"
                          "> The model relies entirely on attention.\n>\n> \u2014 [[Page 2]]\n";

// The PDF tab with its notes panel, holding three notes (one pinned); the
// first is left open when `open`.
void showNotes(AppDelegate &delegate, bool open, const QString &mode)
{
    // The preference is shared, so each scene passes its own mode instead of relying on what an
    // earlier scene left, even notes-list, which opens no note.
    Preferences::shared().setValue(prefkeys::noteEditorMode, mode);
    DocumentTab *tab = showFirstTab(delegate, ContentType::pdf);
    if (!tab)
        return;
    NotesViewModel *notes = tab->viewModel()->notes();
    // Filled only when empty, so a later scene on the same document doesn't add the three notes
    // again.
    if (notes && notes->notes().isEmpty()) {
        const auto add = [notes](const QString &text, bool pin) {
            notes->createNote();
            notes->setEditorContent(text);
            notes->closeNote();
            // The new note is taken to be first in the list, which holds only while new notes are
            // placed at the front. Nothing else is pinned at this point.
            if (pin && !notes->notes().isEmpty())
                notes->togglePin(notes->notes().first());
        };
        add(QStringLiteral("# Questions\nWhy multi-head rather than one wide head?"), false);
        add(QStringLiteral("Notation used in the paper"), true);
        add(QString::fromUtf8(kPlan), false);
    }
    if (notes && open) {
        // Matching by title keeps this independent of where pinning puts the note. The loop
        // doesn't stop at a match, so each note with this title would be selected in turn.
        for (const Note &note : notes->notes())
            if (note.title == QLatin1String("Reading plan"))
                notes->selectNote(note.id);
    }
    tab->viewModel()->state()->setRightPanelMode(RightPanelMode::notes);
}

const ScreenshotSceneRegistration registration{{
    {.name = QStringLiteral("notes-list"), .withDocuments = true,
     .apply = [](AppDelegate &d) { showNotes(d, false, QStringLiteral("edit")); }, .grabDelayMs = 2500},
    {.name = QStringLiteral("notes-editor"), .withDocuments = true,
     .apply = [](AppDelegate &d) { showNotes(d, true, QStringLiteral("edit")); }, .grabDelayMs = 2500},
    {.name = QStringLiteral("notes-preview"), .withDocuments = true,
     .apply = [](AppDelegate &d) { showNotes(d, true, QStringLiteral("preview")); }, .grabDelayMs = 2500},
    {.name = QStringLiteral("settings-notes"), .withDocuments = false,
     .apply =
         [](AppDelegate &d) {
             // The window is shown before it is asked for, and a null result just skips choosing
             // the page.
             d.showSettingsWindow();
             if (SettingsWindow *window = d.settingsWindow())
                 window->selectTab(QStringLiteral("extensionNotes"));
         },
     .window = [](AppDelegate &d) -> QWidget * { return d.settingsWindow(); }},
}};

} // namespace notes_scenes
} // namespace vesk
