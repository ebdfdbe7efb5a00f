/*
 * Builds the find sidebar's widgets and keeps them in step with the find state held by the
 * ViewerViewModel. Control runs in a loop: the field, the arrows and clicks on rows call the
 * viewer, and its changed signal leads back to refresh(). That first has
 * SearchResultsModel::sync() take over the matches as an append, a reset or no row change, then
 * sets the status row, picks a page of the stack and scrolls to a newly current match.
 * SearchResultDelegate paints the rows and asks the model for a passage when it paints one, so
 * passages are cut as rows come into view.
 */
#include "viewer/views/sidebars/SearchSidebarView.h"

#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "library/support/Preferences.h"
#include "platform/pdf/PDFDocument.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/SearchPassage.h"
#include "viewer/VeskloreDocument.h"
#include "viewer/ViewerViewModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <cmath>

namespace vesk {

namespace search_sidebar_detail {

// Passes 14 as the fallback. The page label and the arrows take their sizes from this value: 14
// gives a label font of 12 and arrows of 13.
double globalFontSize()
{
    return Preferences::shared().doubleValue(prefkeys::globalFontSize, 14.0);
}

QFont pageLabelFont() { return style::mediumFont(globalFontSize() - 2); }

// A small turning ring of dots while a find runs.
class Spinner final : public QWidget
{
public:
    explicit Spinner(QWidget *parent) : QWidget(parent)
    {
        setFixedSize(16, 16);
        m_timer.setInterval(80);
        // Eight steps of 80 ms bring the ring round once in 640 ms.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_step = (m_step + 1) % 8;
            update();
        });
    }

protected:
    // The timer runs only while the ring is visible, so refresh() starts and stops it merely by
    // showing or hiding the widget.
    void showEvent(QShowEvent *) override { m_timer.start(); }
    void hideEvent(QHideEvent *) override { m_timer.stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Moves the origin to the centre of the 16 by 16 widget; dots set 5.5 out with a radius of
        // 1.5 reach 7 and so stay inside the edge at 8.
        p.translate(8, 8);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 8; ++i) {
            QColor c = style::secondaryText();
            // Opacity climbs from 0.15 to 1 around the ring. At step 0 dot 0 has 0.15 and dot 7
            // has 1; at step 1 the full one is dot 0, so the bright head moves on by one dot per
            // tick. Adding 8 keeps the remainder from going negative when i is below m_step.
            c.setAlphaF(float(0.15 + 0.85 * ((i - m_step + 8) % 8) / 7.0));
            p.setBrush(c);
            const double a = i * M_PI / 4;
            p.drawEllipse(QPointF(5.5 * std::cos(a), 5.5 * std::sin(a)), 1.5, 1.5);
        }
    }

private:
    QTimer m_timer;
    int m_step = 0;
};

// Lines of `text` laid out in `width`, at most `maxLines`; the last one
// elided when the text goes on.
struct LaidOutText
{
    QStringList lines;
    double lineHeight = 0;
};

// Breaks the text with QTextLayout and returns plain strings, which paint() draws one below the
// other, lineHeight apart. The font has to be the one used for drawing, or the breaks would not
// fit.
LaidOutText layOut(const QString &text, const QFont &font, double width, int maxLines)
{
    LaidOutText out;
    const QFontMetricsF metrics(font);
    out.lineHeight = metrics.lineSpacing();
    QTextLayout layout(text, font);
    QTextOption option;
    // Breaks between words where it can and inside a word otherwise, so a long unbroken string
    // cannot run past the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (int n = 0; n < maxLines; ++n) {
        // createLine() gives an invalid line once the text is used up, which ends the loop early
        // for a short passage.
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Kept at 1 or more because textWidth() goes negative in a very narrow viewport: a width
        // of 20 gives -8.
        line.setLineWidth(std::max(1.0, width));
        const int start = line.textStart();
        const int length = line.textLength();
        // The last permitted line is given the whole rest of the text, not just its own stretch,
        // so that elidedText() has the overflow it needs to add an ellipsis. With 120 characters
        // and a third line covering 70 to 104, it gets characters 70 to 119.
        if (n == maxLines - 1 && start + length < text.size())
            out.lines << metrics.elidedText(text.mid(start), Qt::ElideRight, width);
        else
            out.lines << text.mid(start, length).trimmed();
    }
    layout.endLayout();
    // With a maxLines of 0 the loop adds nothing; callers still get one entry, an empty one.
    if (out.lines.isEmpty())
        out.lines << QString();
    return out;
}

// Paints a match as a highlight, a page label and up to three lines of passage. The geometry is
// spread over sizeHint(), textWidth() and paint(), so a change to the spacing in one has to be
// carried to the others, or text is cut off at the row's edge.
class SearchResultDelegate final : public QStyledItemDelegate
{
public:
    explicit SearchResultDelegate(QListView *view) : QStyledItemDelegate(view), m_view(view) {}

    static constexpr double rowPaddingX = 8;
    static constexpr double rowPaddingY = 2;
    static constexpr double innerPaddingY = 4;
    static constexpr double innerLeading = 8;

    [[nodiscard]] double textWidth() const
    {
        // 28 less than the viewport: at 240 the text wraps at 212, while paint() draws into 216
        // (240 - 16 - 8). The spare 4 leave some slack between the measured and the drawn width.
        return m_view->viewport()->width() - 2 * rowPaddingX - innerLeading - 4;
    }

    // Every row is as tall as a page label over three lines of passage: a
    // passage of 40 characters either side fills three lines of a sidebar,
    // and rows of one height let the list take thousands of matches, batch
    // after batch, without measuring them.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        const double lines = 3 * QFontMetricsF(style::bodyFont()).lineSpacing();
        // With a passage line of 17 and a label line of 15 this is 4 + 8 + 51 + 15 + 3 = 81, and
        // the return adds 1 for the divider, making 82. The label is counted even for a match that
        // has none, since one height has to serve all rows.
        const double h = 2 * rowPaddingY + 2 * innerPaddingY + lines + QFontMetricsF(pageLabelFont()).lineSpacing() + 3;
        return QSize(m_view->viewport()->width(), int(std::ceil(h)) + 1);
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const bool selected = index.data(SearchResultsModel::isSelectedRole).toBool();
        // The extra 1 at the bottom keeps the highlight off the divider's pixel row.
        const QRectF row = QRectF(option.rect).adjusted(rowPaddingX, rowPaddingY, -rowPaddingX, -rowPaddingY - 1);
        if (selected) {
            QPainterPath clip;
            clip.addRoundedRect(row, 4, 4);
            p->fillPath(clip, style::accent(0.12));
        }
        double y = row.top() + innerPaddingY;
        const double x = row.left() + innerLeading;
        const QString label = index.data(SearchResultsModel::pageLabelRole).toString();
        if (!label.isEmpty()) {
            p->setFont(pageLabelFont());
            p->setPen(style::secondaryText());
            const double h = QFontMetricsF(pageLabelFont()).lineSpacing();
            p->drawText(QRectF(x, y, row.width() - innerLeading, h), Qt::AlignLeft | Qt::AlignVCenter, label);
            // Moves down only when a label was drawn, so a passage without one starts at the top
            // of the row instead of below a gap.
            y += h + 3;
        }
        const QFont body = style::bodyFont();
        const LaidOutText passage = layOut(index.data(Qt::DisplayRole).toString(), body, textWidth(), 3);
        p->setFont(body);
        p->setPen(selected ? style::primaryText() : style::secondaryText());
        for (const QString &line : passage.lines) {
            p->drawText(QRectF(x, y, row.width() - innerLeading, passage.lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                        line);
            y += passage.lineHeight;
        }
        // A divider after every row but the last, indented 8 points.
        if (index.row() + 1 < index.model()->rowCount()) {
            p->setPen(QPen(style::primary(0.1), 1));
            // QRect::bottom() is the last pixel row inside the rectangle, so adding 0.5 centres
            // the pen of width 1 on it.
            const double bottom = option.rect.bottom() + 0.5;
            p->drawLine(QPointF(option.rect.left() + rowPaddingX + 8, bottom), QPointF(option.rect.right(), bottom));
        }
        p->restore();
    }

private:
    QListView *m_view;
};

QToolButton *symbolButton(const QString &symbol, const QColor &colour, int size, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(symbols::icon(symbol, colour, size));
    button->setIconSize(QSize(size, size));
    button->setCursor(Qt::ArrowCursor);
    // Keeps the keyboard focus in the find field when one of these buttons is clicked.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace search_sidebar_detail
using namespace search_sidebar_detail;

// --- SearchResultsModel ------------------------------------------------------

SearchResultsModel::SearchResultsModel(ViewerViewModel *viewer, QObject *parent)
    : QAbstractListModel(parent), m_viewer(viewer)
{
    // Takes over matches the viewer already holds, so a model made after a find starts filled.
    sync();
}

int SearchResultsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_results.size());
}

QVariant SearchResultsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_results.size())
        return {};
    switch (role) {
    case Qt::DisplayRole: return passage(index.row());
    case pageLabelRole: return pageLabel(index.row());
    case isSelectedRole: return index.row() == m_current;
    default: return {};
    }
}

QString SearchResultsModel::passage(int row) const
{
    if (row < 0 || row >= m_results.size())
        return {};
    // m_passages runs parallel to m_results, so a row valid in one is valid in the other, and
    // sync() has to resize both together. The slot is filled on first request, which is why the
    // member is mutable; std::nullopt tells a passage not yet cut from one that came out empty.
    std::optional<QString> &cached = m_passages[size_t(row)];
    if (!cached)
        cached = SearchPassage::of(m_results[row]);
    return *cached;
}

QString SearchResultsModel::pageLabel(int row) const
{
    if (row < 0 || row >= m_results.size())
        return {};
    const std::optional<int> page = m_results[row].firstPage();
    // A page the document no longer holds gets no number it cannot confirm.
    if (!page || *page < 0 || *page >= m_pageCount)
        return {};
    // Pages count from 0 in the selection and from 1 on screen, so page 4 reads "Page 5".
    return QStringLiteral("Page %1").arg(qint64(*page) + 1);
}

// Looks for the smallest change that brings the rows up to the viewer's list, so that cached
// passages survive while a find appends its batches. It runs on every refresh(), even for a
// keystroke in the field, so the comparisons look only at the ends of the lists.
void SearchResultsModel::sync()
{
    const QList<pdf::PDFSelection> results = m_viewer ? m_viewer->searchResults() : QList<pdf::PDFSelection>();
    // Without matches the index is forced to -1, whatever the viewer reports.
    const int current = m_viewer && !results.isEmpty() ? m_viewer->currentSearchIndex() : -1;
    const std::shared_ptr<pdf::PDFDocument> pdf = m_viewer ? m_viewer->pdfDocument() : nullptr;
    const int pageCount = pdf ? pdf->pageCount() : 0;
    const qsizetype old = m_results.size();
    if (pageCount != m_pageCount) {
        // Stored before the signal, since pageLabel() reads it when the view asks again. This
        // comes ahead of the list changes, while rows 0 to old - 1 are still the ones the view
        // knows.
        m_pageCount = pageCount;
        if (old > 0)
            emit dataChanged(index(0), index(int(old) - 1), {pageLabelRole});
    }
    // A longer list counts as a continuation when its first entry and the one at the old end are
    // unchanged: with 100 rows held and 150 published, entries 0 and 99 are compared and rows 100
    // to 149 inserted. The size tests come first because first() must not be called on an empty
    // list.
    const bool continues = old > 0 && results.size() > old && results.first() == m_results.first()
                           && results[old - 1] == m_results[old - 1];
    if (results.size() == old && (old == 0 || (results.first() == m_results.first() && results.last() == m_results.last()))) {
        // Same list: only the current row may have moved.
    } else if (continues) {
        beginInsertRows({}, int(old), int(results.size()) - 1);
        m_results = results;
        // Keeps the passages already cut and adds unfilled slots for the new rows.
        m_passages.resize(size_t(results.size()));
        endInsertRows();
    } else {
        beginResetModel();
        m_results = results;
        m_passages.assign(size_t(results.size()), std::nullopt);
        // Set inside the reset, because the view reads all rows anew afterwards and needs no
        // further signal for the current one; hence the return below.
        m_current = current;
        endResetModel();
        return;
    }
    if (current != m_current) {
        const int before = m_current;
        // Changed before the signals, as data() compares against it. Going from row 2 to row 3
        // repaints just these two, and the range checks leave out the -1 of no current match.
        m_current = current;
        if (before >= 0 && before < m_results.size())
            emit dataChanged(index(before), index(before), {isSelectedRole});
        if (current >= 0 && current < m_results.size())
            emit dataChanged(index(current), index(current), {isSelectedRole});
    }
}

// --- SearchSidebarView -------------------------------------------------------

SearchSidebarView::SearchSidebarView(DocumentViewModel *model, QWidget *parent)
    : QWidget(parent), m_model(model), m_viewer(model ? model->viewer() : nullptr)
{
    setObjectName(QStringLiteral("searchSidebar"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Find field: 10 above, 6 below, 8 at either side.
    auto *fieldRow = new QWidget(this);
    auto *fieldLayout = new QHBoxLayout(fieldRow);
    fieldLayout->setContentsMargins(8, 10, 8, 6);
    fieldLayout->setSpacing(6);
    auto *glass = new QLabel(fieldRow);
    glass->setPixmap(symbols::pixmap(namedSymbol(u"magnifyingglass"), style::secondaryText(), 16, devicePixelRatioF()));
    m_field = new QLineEdit(fieldRow);
    m_field->setObjectName(QStringLiteral("findField"));
    m_field->setPlaceholderText(QStringLiteral("Find in document..."));
    m_field->setFrame(false);
    m_field->setFont(style::bodyFont());
    m_field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    m_clear = symbolButton(namedSymbol(u"xmark.circle.fill"), style::tertiaryText(), 16, fieldRow);
    m_clear->setObjectName(QStringLiteral("clearFind"));
    fieldLayout->addWidget(glass);
    fieldLayout->addWidget(m_field, 1);
    fieldLayout->addWidget(m_clear);
    column->addWidget(fieldRow);

    m_statusRow = new QWidget(this);
    auto *statusLayout = new QHBoxLayout(m_statusRow);
    statusLayout->setContentsMargins(8, 0, 8, 6);
    statusLayout->setSpacing(10);
    m_spinner = new Spinner(m_statusRow);
    m_status = new QLabel(m_statusRow);
    m_status->setObjectName(QStringLiteral("findStatus"));
    m_status->setFont(style::secondaryFont());
    m_status->setStyleSheet(QStringLiteral("color: %1;").arg(style::secondaryText().name(QColor::HexArgb)));
    const int arrow = int(std::lround(globalFontSize() - 1));
    m_previous = symbolButton(namedSymbol(u"chevron.up"), style::primaryText(), arrow, m_statusRow);
    m_next = symbolButton(namedSymbol(u"chevron.down"), style::primaryText(), arrow, m_statusRow);
    for (QToolButton *b : {m_previous, m_next})
        b->setFixedSize(24, 24);
    statusLayout->addWidget(m_spinner);
    statusLayout->addWidget(m_status);
    statusLayout->addStretch(1);
    statusLayout->addWidget(m_previous);
    statusLayout->addWidget(m_next);
    column->addWidget(m_statusRow);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(style::primary(0.1).name(QColor::HexArgb)));
    column->addWidget(divider);

    m_content = new QStackedWidget(this);
    m_list = new QListView(m_content);
    m_list->setObjectName(QStringLiteral("findResults"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Lays the rows out again when the sidebar is resized, which a size hint as wide as the
    // viewport needs.
    m_list->setResizeMode(QListView::Adjust);
    // Holds only because sizeHint() ignores its index: the view takes one row's size for all.
    m_list->setUniformItemSizes(true);
    // The highlight follows the viewer's current match through isSelectedRole, so the view keeps
    // no selection of its own that could disagree with it.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setItemDelegate(new SearchResultDelegate(m_list));
    m_list->viewport()->setAutoFillBackground(false);
    m_results = new SearchResultsModel(m_viewer, this);
    m_list->setModel(m_results);
    {
        // "No matches found" in the body font under the symbol.
        auto *empty = new QWidget(m_content);
        m_noMatches = empty;
        auto *emptyColumn = new QVBoxLayout(empty);
        emptyColumn->setSpacing(12);
        emptyColumn->addStretch(1);
        auto *symbol = new QLabel(empty);
        symbol->setAlignment(Qt::AlignCenter);
        symbol->setPixmap(symbols::pixmap(namedSymbol(u"magnifyingglass"), style::tertiaryText(), 22, devicePixelRatioF()));
        auto *text = new QLabel(QStringLiteral("No matches found"), empty);
        text->setAlignment(Qt::AlignCenter);
        text->setFont(style::bodyFont());
        text->setStyleSheet(QStringLiteral("color: %1;").arg(style::secondaryText().name(QColor::HexArgb)));
        emptyColumn->addWidget(symbol);
        emptyColumn->addWidget(text);
        emptyColumn->addStretch(1);
        empty->setObjectName(QStringLiteral("noMatches"));
        // The order of these three calls fixes the page numbers that refresh(), showsResults() and
        // showsNoMatches() use: 0 the list, 1 no matches, 2 a blank page.
        m_content->addWidget(m_list);
        m_content->addWidget(empty);
        m_content->addWidget(new QWidget(m_content));
    }
    column->addWidget(m_content, 1);

    connect(m_field, &QLineEdit::returnPressed, this, &SearchSidebarView::performSearch);
    // Typing only refreshes the status and the page; the find itself waits for Return.
    connect(m_field, &QLineEdit::textChanged, this, &SearchSidebarView::refresh);
    connect(m_clear, &QToolButton::clicked, this, &SearchSidebarView::clearField);
    connect(m_previous, &QToolButton::clicked, this, [this] {
        if (m_viewer)
            m_viewer->previousSearchResult();
    });
    connect(m_next, &QToolButton::clicked, this, [this] {
        if (m_viewer)
            m_viewer->nextSearchResult();
    });
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { selectResult(index.row()); });
    if (m_viewer)
        connect(m_viewer, &ViewerViewModel::changed, this, &SearchSidebarView::refresh);
    // The list is shown as it stands, not scrolled to the current match.
    m_shownCurrent = m_viewer ? m_viewer->currentSearchIndex() : -1;
    // m_shownCurrent already equals the viewer's index here, so this first pass sets the widgets
    // without scrolling.
    refresh();
}

bool SearchSidebarView::showsResults() const { return m_content->currentIndex() == 0; }
bool SearchSidebarView::showsNoMatches() const { return m_content->currentIndex() == 1; }

void SearchSidebarView::refresh()
{
    // Goes first, because scrollTo() below needs the model to hold the new current row already.
    m_results->sync();
    const bool searching = m_viewer && m_viewer->isSearching();
    const qsizetype count = m_viewer ? m_viewer->searchResults().size() : 0;
    const bool hasText = !m_field->text().isEmpty();
    m_clear->setVisible(hasText);
    // A newly built sidebar has an empty field while the viewer may still hold matches; the count
    // keeps the row and its arrows up in that case.
    m_statusRow->setVisible(searching || count > 0 || hasText);
    m_spinner->setVisible(searching);
    // The last branch uses m_viewer unchecked: count is above 0 only when there is a viewer.
    if (searching)
        m_status->setText(count > 0 ? QStringLiteral("Searching... (%1)").arg(count) : QStringLiteral("Searching..."));
    else if (count == 0)
        m_status->setText(QStringLiteral("No results"));
    else
        m_status->setText(m_viewer->searchStatusText());
    m_previous->setVisible(count > 0);
    m_next->setVisible(count > 0);
    // Matches win, so the list shows from the first batch on, even while the find continues.
    // Without matches, text in the field gives page 1, but only when no find is running; otherwise
    // the page stays blank.
    m_content->setCurrentIndex(count > 0 ? 0 : (hasText && !searching) ? 1 : 2);

    const int current = m_viewer ? m_viewer->currentSearchIndex() : -1;
    // Scrolls only when the current match has moved, so a new batch does not pull the list away
    // from where the user has scrolled it.
    if (current != m_shownCurrent) {
        m_shownCurrent = current;
        if (current >= 0 && current < m_results->rowCount())
            m_list->scrollTo(m_results->index(current), QAbstractItemView::PositionAtCenter);
    }
}

void SearchSidebarView::performSearch()
{
    if (!m_viewer)
        return;
    QCoro::Task<void> find = m_viewer->search(m_field->text());
    Q_UNUSED(find); // runs on by itself; the viewer drops overtaken finds
}

void SearchSidebarView::clearField()
{
    // This alone ends no find: textChanged leads only to refresh(), so the viewer has to be told
    // as well.
    m_field->clear();
    if (m_viewer)
        m_viewer->clearSearch();
}

void SearchSidebarView::selectResult(int row)
{
    // Checked against the viewer's own list, since that is the one the row is used on below.
    if (!m_viewer || row < 0 || row >= m_viewer->searchResults().size())
        return;
    m_viewer->setCurrentSearchIndex(row);
    const std::optional<int> page = m_viewer->searchResults()[row].firstPage();
    const std::shared_ptr<pdf::PDFDocument> pdf = m_viewer->pdfDocument();
    // A match without a page, or with one past the end, still becomes current but leaves the PDF
    // where it is. In a document of 12 pages, page 11 is the last that passes.
    if (page && pdf && *page < pdf->pageCount())
        m_viewer->goToPage(*page);
}

void SearchSidebarView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Lets the user type as soon as the sidebar appears. Unlike focus by Tab, this reason does not
    // select the text already in the field.
    m_field->setFocus(Qt::OtherFocusReason);
}

} // namespace vesk
