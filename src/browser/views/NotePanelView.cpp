/*
 * Shows a title, a block of note rows and a fixed caption stacked in one column. Only the block of
 * rows changes: rebuild() empties it and fills it from the model, once at construction and again
 * on notesChanged. The texts put on screen are recorded in m_titles as the rows are made, so
 * shownTitles() answers without reading the widgets.
 */
#include "browser/views/NotePanelView.h"

#include "app/DocumentSubModelStandIns.h"
#include "app/common/VeskStyle.h"
#include "app/controls/Symbols.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vesk {

NotePanelView::NotePanelView(NotesViewModel *notesVM, QWidget *parent) : QWidget(parent), m_notesVM(notesVM)
{
    setObjectName(QStringLiteral("vesk_note_panel"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    auto *title = new QLabel(QStringLiteral("Notes"), this);
    title->setFont(style::systemFont(16, QFont::DemiBold));
    column->addWidget(title);
    m_list = new QVBoxLayout;
    m_list->setSpacing(4);
    column->addLayout(m_list);
    auto *caption = new QLabel(QStringLiteral("Writing and editing notes arrives with the notes feature."), this);
    caption->setWordWrap(true);
    caption->setFont(style::systemFont(12));
    QPalette p = caption->palette();
    p.setColor(QPalette::WindowText, style::tertiaryText());
    caption->setPalette(p);
    column->addWidget(caption);
    column->addStretch(1);
    // Without a model there is nothing to listen to, but rebuild() still runs and shows the empty
    // message.
    if (notesVM)
        connect(notesVM, &NotesViewModel::notesChanged, this, &NotePanelView::rebuild);
    rebuild();
}

QStringList NotePanelView::shownTitles() const
{
    return m_titles;
}

void NotePanelView::rebuild()
{
    QLayoutItem *child;
    // takeAt(0) returns null once the layout is empty. It hands over only the layout item, so the
    // widget has to be deleted separately.
    while ((child = m_list->takeAt(0))) {
        delete child->widget();
        delete child;
    }
    m_titles.clear();
    const QList<NoteRow> rows = m_notesVM ? m_notesVM->notes() : QList<NoteRow>{};
    if (rows.isEmpty()) {
        auto *none = new QLabel(QStringLiteral("No notes yet"), this);
        none->setFont(style::systemFont(13));
        QPalette p = none->palette();
        p.setColor(QPalette::WindowText, style::placeholderText());
        none->setPalette(p);
        m_list->addWidget(none);
        return;
    }
    for (const NoteRow &row : rows) {
        // The test trims but the row does not: "  " becomes "Untitled", while " Plan " keeps its
        // spaces.
        const QString text = row.title.trimmed().isEmpty() ? QStringLiteral("Untitled") : row.title;
        auto *line = new QWidget(this);
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(6);
        auto *icon = new QLabel(line);
        icon->setPixmap(symbols::pixmap(QStringLiteral("note.text"), style::secondaryText(), 13, devicePixelRatioF()));
        h->addWidget(icon);
        auto *name = new QLabel(text, line);
        name->setFont(style::systemFont(13));
        // Plain text keeps a title such as "<b>x</b>" from being rendered as markup.
        name->setTextFormat(Qt::PlainText);
        h->addWidget(name, 1);
        m_list->addWidget(line);
        m_titles << text;
    }
}

} // namespace vesk
