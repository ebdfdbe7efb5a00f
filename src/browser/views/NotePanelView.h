#pragma once

// The notes pane of the library inspector for one item: the titles of the
// item's notes and a caption that editing arrives with the notes feature.
// Stand-in for the notes area's own panel (list, editor, settings), with
// the same one input, the notes model. Main thread.

#include "app/DocumentSubModelStandIns.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace vesk {

class NotePanelView final : public QWidget
{
    Q_OBJECT
public:
    explicit NotePanelView(NotesViewModel *notesVM, QWidget *parent = nullptr);
    [[nodiscard]] NotesViewModel *notesVM() const { return m_notesVM; }
    // The titles listed, top to bottom ("Untitled" for an empty title).
    [[nodiscard]] QStringList shownTitles() const;

private:
    void rebuild();
    QPointer<NotesViewModel> m_notesVM;
    QVBoxLayout *m_list = nullptr;
    QStringList m_titles;
};

} // namespace vesk
