/*
 * Flattens the notes model's groups into one list of header and note rows, paints each row with a
 * delegate, and sends clicks and menu choices back to the notes model. Data flows one way: a
 * signal from that model or a font preference triggers a full reload, the view resets, and the
 * delegate then asks data() for what it draws. A click leaves the list itself unchanged, because
 * the highlight is taken from the notes model's selected id. sizeHint() and paint() share the same
 * fonts and spacing and have to be changed together.
 */
#include "notes/views/NoteListView.h"

#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "notes/NotesViewModel.h"
#include "library/support/Preferences.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace vesk {

namespace {

// Read afresh on each call, so the first layout after a preference change already uses the new
// size; 14 is the fallback.
qreal globalFontSize() { return Preferences::shared().doubleValue(prefkeys::globalFontSize, 14.0); }

constexpr int kRowInset = 4;  // the highlight stands in from the list's edges
constexpr int kTextLeft = 12; // inside the highlight
constexpr int kRowPadding = 8;
constexpr int kLineGap = 3;

} // namespace

// Builds a new menu under `parent` on each call. The label and icon reflect the pin state of the
// note passed in, so a menu kept after that state changes has to be rebuilt.
QMenu *makeNoteActionsMenu(NotesViewModel *model, const Note &note, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    const QColor ink = style::primaryText();
    // The menu can outlive the notes model, so the handlers check a QPointer and do nothing once
    // the model is gone.
    QPointer<NotesViewModel> guarded = model;
    QAction *pin = menu->addAction(symbols::icon(note.isPinned ? QStringLiteral("pin.slash") : QStringLiteral("pin"), ink),
                                   note.isPinned ? NoteListView::tr("Unpin") : NoteListView::tr("Pin to Top"));
    pin->setObjectName(QStringLiteral("togglePin"));
    // Captures a whole copy of the note, since togglePin() takes a note; the delete handler needs
    // only the id.
    QObject::connect(pin, &QAction::triggered, menu, [guarded, note] {
        if (guarded)
            guarded->togglePin(note);
    });
    menu->addSeparator();
    QAction *remove = menu->addAction(symbols::icon(QStringLiteral("trash"), style::systemRed()), NoteListView::tr("Delete Note"));
    remove->setObjectName(QStringLiteral("deleteNote"));
    QObject::connect(remove, &QAction::triggered, menu, [guarded, id = note.id] {
        if (guarded)
            guarded->deleteNote(id);
    });
    return menu;
}

// --- model

NoteListModel::NoteListModel(NotesViewModel *notes, QObject *parent) : QAbstractListModel(parent), m_notes(notes)
{
    // Without a notes model nothing is connected here and the list stays empty.
    if (notes) {
        connect(notes, &NotesViewModel::notesChanged, this, &NoteListModel::reload);
        // A selection change also resets all rows, as SelectedRole sends no dataChanged of its
        // own.
        connect(notes, &NotesViewModel::selectedNoteIdChanged, this, &NoteListModel::reload);
    }
    connect(&Preferences::shared(), &Preferences::changed, this, [this](const QString &key) {
        if (key == prefkeys::globalFontSize || key == prefkeys::globalFontFamily)
            reload(); // rows change height
    });
    reload();
}

// Each group becomes its header followed by its notes: groups of one and two notes give five rows,
// with headers at 0 and 2 and notes at 1, 3 and 4.
void NoteListModel::reload()
{
    // The rows may change only between the begin and end calls. Indexes and row numbers taken
    // before a reload must not be used after it.
    beginResetModel();
    m_rows.clear();
    if (m_notes) {
        for (const NoteGroup &group : m_notes->groupedNotes()) {
            m_rows.append(Row{group.key, {}, true});
            for (const Note &note : group.notes)
                m_rows.append(Row{{}, note, false});
        }
    }
    endResetModel();
}

// The list is flat, so a valid parent has no children.
int NoteListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

// Gives nothing for a header or a row out of range, including the -1 of an invalid index; click
// and menu handling rely on this instead of checking for themselves.
std::optional<Note> NoteListModel::noteAt(int row) const
{
    if (row < 0 || row >= m_rows.size() || m_rows.at(row).isHeader)
        return std::nullopt;
    return m_rows.at(row).note;
}

QVariant NoteListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.isHeader ? row.header : noteDisplayTitle(row.note);
    case IsHeaderRole:
        return row.isHeader;
    case NoteIdRole:
        return row.isHeader ? QVariant() : QVariant::fromValue(row.note.id);
    case DateTextRole:
        return row.isHeader ? QVariant() : noteDateText(row.note.updatedAt);
    case PinnedRole:
        return !row.isHeader && row.note.isPinned;
    case SelectedRole:
        // Compared at the time of asking, not stored in the row, so it follows the notes model's
        // current selection.
        return !row.isHeader && m_notes && m_notes->selectedNoteId() == row.note.id;
    default:
        return {};
    }
}

// --- row painting

QFont NoteRowView::headerFont() { return style::systemFont(globalFontSize() - 2, QFont::DemiBold); }
QFont NoteRowView::titleFont() { return style::systemFont(globalFontSize() - 1, QFont::DemiBold); }

// The heights repeat paint()'s layout: with a 16-pixel title and a 14-pixel date, a note row is 8
// + 16 + 3 + 14 + 8 = 49 pixels.
QSize NoteRowView::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const int width = option.rect.width();
    if (index.data(NoteListModel::IsHeaderRole).toBool())
        return {width, 12 + QFontMetrics(headerFont()).height() + 4};
    return {width, kRowPadding + QFontMetrics(titleFont()).height() + kLineGap
                       + QFontMetrics(style::secondaryFont()).height() + kRowPadding};
}

void NoteRowView::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The view uses one painter for many rows, so both ways out of this method must restore it.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect rect = option.rect;
    if (index.data(NoteListModel::IsHeaderRole).toBool()) {
        painter->setFont(headerFont());
        painter->setPen(style::secondaryText());
        const QRect text = rect.adjusted(12, 12, -12, -4);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(headerFont()).elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        painter->restore();
        return;
    }
    const QRect row = rect.adjusted(kRowInset, 0, -kRowInset, 0);
    QColor fill = Qt::transparent;
    // Selection wins over hover; with neither, the fill stays transparent and no path is drawn.
    if (index.data(NoteListModel::SelectedRole).toBool())
        fill = style::accent(0.15);
    else if (option.state & QStyle::State_MouseOver)
        fill = style::hoverFill();
    if (fill.alpha() > 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(row), 4, 4);
        painter->fillPath(path, fill);
    }
    const QFont title = titleFont();
    const QFontMetrics titleMetrics(title);
    int x = row.left() + kTextLeft;
    const int right = row.right() - kTextLeft;
    const int titleTop = row.top() + kRowPadding;
    if (index.data(NoteListModel::PinnedRole).toBool()) {
        // Centres the 10-pixel mark on the title line: a 16-pixel line puts it 3 pixels below the
        // title's top.
        const QRect mark(x, titleTop + (titleMetrics.height() - 10) / 2, 10, 10);
        symbols::paint(*painter, mark, QStringLiteral("pin.fill"), QColor(255, 149, 0), 10);
        // Only the title moves right for the mark; the date below starts again from the row's left
        // text edge.
        x += 10 + 4;
    }
    painter->setFont(title);
    painter->setPen(style::primaryText());
    painter->drawText(QRect(x, titleTop, right - x, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(index.data().toString(), Qt::ElideRight, right - x));
    const QFont date = style::secondaryFont();
    painter->setFont(date);
    painter->setPen(style::primary(0.35));
    painter->drawText(QRect(row.left() + kTextLeft, titleTop + titleMetrics.height() + kLineGap, right - row.left() - kTextLeft,
                            QFontMetrics(date).height()),
                      Qt::AlignLeft | Qt::AlignVCenter, index.data(NoteListModel::DateTextRole).toString());
    painter->restore();
}

// --- list

NoteListView::NoteListView(NotesViewModel *notes, QWidget *parent)
    : QListView(parent), m_notes(notes), m_model(new NoteListModel(notes, this))
{
    setObjectName(QStringLiteral("noteList"));
    setModel(m_model);
    setItemDelegate(new NoteRowView(this));
    setFrameShape(QFrame::NoFrame);
    // Qt's own selection is off because the highlight comes from SelectedRole.
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Lays out 200 rows at a time and returns to the event loop between batches, so a long list
    // does not block the window.
    setLayoutMode(QListView::Batched);
    setBatchSize(200);
    // Hover needs mouse moves without a pressed button.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    viewport()->setAutoFillBackground(false);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setViewportMargins(0, 0, 0, 10);
    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (const std::optional<Note> note = m_model->noteAt(index.row()); note && m_notes)
            m_notes->selectNote(note->id);
    });
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        if (QMenu *menu = contextMenuForRow(indexAt(at).row())) {
            // popup() returns at once, so the menu must delete itself when it closes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(viewport()->mapToGlobal(at));
        }
    });
}

// Null for a header, for empty space (row -1) or once the notes model is gone.
QMenu *NoteListView::contextMenuForRow(int row)
{
    const std::optional<Note> note = m_model->noteAt(row);
    if (!note || !m_notes)
        return nullptr;
    return makeNoteActionsMenu(m_notes, *note, this);
}

} // namespace vesk
