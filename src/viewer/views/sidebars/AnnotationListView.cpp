/*
 * Builds a scrolling column of page headers and clickable rows from the annotation model and keeps
 * it in step with that model. m_sections maps a page index to the header and rows in the layout,
 * and the two must change together, because insert positions are looked up from those headers.
 * Model signals only note what is stale and queue one applyUpdate, which rebuilds the whole body
 * or patches the noted pages, then refreshes the footer and placeholder. A click goes the other
 * way, from the row's signal through selectAnnotation to the model.
 */
#include "viewer/views/sidebars/AnnotationListView.h"

#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "viewer/AnnotationListing.h"
#include "viewer/AnnotationViewModel.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/views/sidebars/SidebarEmptyState.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace vesk {

namespace annotation_list_detail {

// The label belongs to `parent` and is deleted with it, so callers keep plain pointers.
QLabel *plainLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText); // a note may look like markup; it is shown as written
    label->setText(text);
    label->setFont(font);
    // A palette, not a style sheet: a sheet per label makes every row's
    // polish, size and paint go through the style sheet machinery, which
    // a long list pays on each change.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QLabel *sectionHeader(int pageIndex, QWidget *parent)
{
    QLabel *header = plainLabel(AnnotationListing::sectionTitle(pageIndex), style::systemFont(11, QFont::DemiBold),
                                style::secondaryText(), parent);
    header->setObjectName(QStringLiteral("annotationSection"));
    header->setContentsMargins(8, 6, 8, 2);
    return header;
}

} // namespace annotation_list_detail
using namespace annotation_list_detail;

// --- AnnotationRowView --------------------------------------------------------

AnnotationRowView::AnnotationRowView(const AnnotationModel &annotation, QWidget *parent)
    : QWidget(parent), m_annotation(annotation)
{
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10 + 8, 2, 8, 2); // the dot is painted in the first 10 points
    row->setSpacing(8);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    const std::optional<QString> preview = AnnotationListing::previewText(annotation);
    const QString type = AnnotationListing::typeLabel(annotation.type);
    // Without a preview the kind is the row's only text, so it takes the primary colour and a
    // medium weight. m_preview then stays null, which previewShown checks.
    if (preview) {
        m_preview = plainLabel(*preview, style::systemFont(10), style::primaryText(), this);
        // Wrapped text needs a height cap. It is cut to whole pixels and one is added back: a line
        // spacing of 12.5 gives 37.5, then 37, then 38, so the third line still fits.
        m_preview->setWordWrap(true);
        // At most three lines.
        m_preview->setMaximumHeight(int(3 * QFontMetricsF(m_preview->font()).lineSpacing()) + 1);
        // Ignored drops the label's width hint, so a long text cannot push the row wider than the
        // list.
        m_preview->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        m_type = plainLabel(type, style::systemFont(10), style::secondaryText(), this);
        column->addWidget(m_preview);
    } else {
        m_type = plainLabel(type, style::systemFont(10, QFont::Medium), style::primaryText(), this);
    }
    column->addWidget(m_type);
    row->addLayout(column, 1);
}

QString AnnotationRowView::previewShown() const { return m_preview ? m_preview->text() : QString(); }
QString AnnotationRowView::typeShown() const { return m_type->text(); }
bool AnnotationRowView::typeIsMedium() const { return m_type->font().weight() == QFont::Medium; }

void AnnotationRowView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_annotation.color.isValid() ? m_annotation.color : QColor(Qt::transparent));
    // Centred on the row's height: x runs from 8 to 18, and in a row 40 high y runs from 15 to 25.
    p.drawEllipse(QRectF(8, height() / 2.0 - 5, 10, 10));
}

void AnnotationRowView::mouseReleaseEvent(QMouseEvent *event)
{
    // The widget that was pressed gets the release even when the pointer has left it, so the
    // rectangle check lets a user cancel a click by dragging off the row.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked(m_annotation);
}

// --- AnnotationListView -------------------------------------------------------

AnnotationListView::AnnotationListView(DocumentViewModel *model, QWidget *parent)
    : QWidget(parent), m_model(model), m_annotations(model ? model->annotation() : nullptr),
      m_scroll(new QScrollArea(this)),
      m_empty(new SidebarEmptyState(namedSymbol(u"text.bubble"), QStringLiteral("No Annotations"),
                                    QStringLiteral("Annotations added to the document will appear here."), this)),
      m_footer(plainLabel(QString(), style::systemFont(10), style::secondaryText(), this))
{
    setObjectName(QStringLiteral("annotationList"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_scroll, 1);
    column->addWidget(m_empty, 1);
    auto *divider = new QFrame(this);
    divider->setFixedHeight(1);
    // HexArgb keeps the colour's alpha in the style sheet text; the plain hex form would drop it.
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(style::primary(0.1).name(QColor::HexArgb)));
    column->addWidget(divider);
    auto *footerRow = new QHBoxLayout;
    footerRow->setContentsMargins(8, 8, 8, 8);
    footerRow->addStretch(1);
    footerRow->addWidget(m_footer);
    column->addLayout(footerRow);

    if (m_annotations) {
        // Both handlers only note the change. A reset outranks noted pages, since it builds every
        // section again.
        connect(m_annotations, &AnnotationViewModel::annotationModelsReset, this, [this] {
            m_rebuildDue = true;
            scheduleUpdate();
        });
        connect(m_annotations, &AnnotationViewModel::pageModelsChanged, this, [this](int pageIndex) {
            m_dirtyPages.insert(pageIndex);
            scheduleUpdate();
        });
        // Called after the connections, so a signal sent from inside the call is not missed. The
        // rebuild below shows what the model holds at that moment.
        m_annotations->refreshAnnotationModels();
    }
    rebuild();
}

// Merges changes: the first queues applyUpdate, and those that arrive before it runs only add to
// what is noted. Edits on pages 2, 3, 2 and 3 end in one call that patches page 2, then page 3.
void AnnotationListView::scheduleUpdate()
{
    if (m_updateQueued)
        return;
    m_updateQueued = true;
    // Later: a change can come from a row's own click (through the
    // selection), and the update may replace that row.
    QMetaObject::invokeMethod(this, &AnnotationListView::applyUpdate, Qt::QueuedConnection);
}

void AnnotationListView::applyUpdate()
{
    // Cleared before any work, so a change reported during the update queues another turn instead
    // of being lost.
    m_updateQueued = false;
    // Taken out whole, so pages reported during the loop below land in a fresh set. A rebuild
    // ignores these pages, as it reads the full list anyway.
    const std::set<int> pages = std::exchange(m_dirtyPages, {});
    if (std::exchange(m_rebuildDue, false)) {
        rebuild();
        return;
    }
    for (const int pageIndex : pages)
        patchPage(pageIndex);
    updateChrome();
}

// Runs after rows change, as the first annotation to arrive or the last to go swaps the scroll
// area and the placeholder. rebuild calls it itself, hence the early return in applyUpdate.
void AnnotationListView::updateChrome()
{
    const qsizetype count = m_annotations ? m_annotations->annotationModels().size() : 0;
    m_footer->setText(AnnotationListing::footerText(count));
    m_scroll->setVisible(count > 0);
    // No "No Annotations" while the first listing is still being read.
    m_empty->setVisible(count == 0 && !(m_annotations && m_annotations->isListing()));
}

// `layoutIndex` is the first row's place: with a header at 4 the caller passes 5, and three models
// land at 5, 6 and 7. section.rows must be empty on entry, since rows are appended to it.
void AnnotationListView::addRows(Section &section, int layoutIndex, const QList<AnnotationModel> &models)
{
    for (const AnnotationModel &m : models) {
        auto *row = new AnnotationRowView(m, m_listBody);
        connect(row, &AnnotationRowView::clicked, this, &AnnotationListView::selectAnnotation);
        m_bodyLayout->insertWidget(layoutIndex++, row);
        section.rows.append(row);
    }
}

void AnnotationListView::rebuild()
{
    const QList<AnnotationModel> models = m_annotations ? m_annotations->annotationModels() : QList<AnnotationModel>();
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    // Growing or shrinking at its foot as rows come and go: what stays in
    // place is not painted again.
    body->setAttribute(Qt::WA_StaticContents);
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(0, 4, 0, 4);
    list->setSpacing(0);
    m_listBody = body;
    m_bodyLayout = list;
    // The old widgets live until setWidget below deletes their body, but m_sections must no longer
    // point to them.
    m_sections.clear();
    for (const auto &[page, onPage] : AnnotationListing::groupByPage(models)) {
        Section &section = m_sections[page];
        section.header = sectionHeader(page, body);
        list->addWidget(section.header);
        addRows(section, list->count(), onPage);
    }
    // Takes up spare height so that a short list stays at the top. It must remain the last item,
    // because patchPage puts a new last section just before it.
    list->addStretch(1);
    m_scroll->setWidget(body); // the old body goes with it
    updateChrome();
}

void AnnotationListView::patchPage(int pageIndex)
{
    if (!m_bodyLayout || !m_annotations)
        return;
    // The model's list is in page order: the page's run is found, not walked.
    const QList<AnnotationModel> &models = m_annotations->annotationModels();
    // With page indexes 0, 0, 2, 2, 5, page 2 gives the run from position 2 up to 4, so two rows.
    // Page 3 gives an empty run, meaning the page has no annotations left.
    const auto first = std::lower_bound(models.cbegin(), models.cend(), pageIndex,
                                        [](const AnnotationModel &m, int page) { return m.pageIndex < page; });
    auto last = first;
    while (last != models.cend() && last->pageIndex == pageIndex)
        ++last;
    const QList<AnnotationModel> fresh(first, last);

    auto it = m_sections.find(pageIndex);
    if (it != m_sections.end()) {
        for (AnnotationRowView *row : std::as_const(it->second.rows))
            delete row; // leaves the layout with it
        it->second.rows.clear();
        if (fresh.isEmpty()) {
            delete it->second.header;
            m_sections.erase(it);
            return;
        }
        // Looked up after the old rows are gone, and never stored, because patches to earlier
        // pages shift the header's position.
        addRows(it->second, m_bodyLayout->indexOf(it->second.header) + 1, fresh);
        return;
    }
    if (fresh.isEmpty())
        return;
    // A new section goes before the next page's, or before the closing stretch.
    const auto next = m_sections.upper_bound(pageIndex);
    // Say pages 0 and 4 have two rows each: headers at 0 and 3, the stretch at 6. A new page 2
    // gets its header at 3 and rows from 4; a new page 9 gets its header at 6, pushing the stretch
    // down.
    int at = next != m_sections.end() ? m_bodyLayout->indexOf(next->second.header) : m_bodyLayout->count() - 1;
    Section &section = m_sections[pageIndex];
    section.header = sectionHeader(pageIndex, m_listBody);
    m_bodyLayout->insertWidget(at++, section.header);
    addRows(section, at, fresh);
}

// The map runs in ascending page order, which is also the layout's order, so no sorting is needed
// here or in rows.
QStringList AnnotationListView::sectionTitles() const
{
    QStringList titles;
    for (const auto &[page, section] : m_sections)
        titles << section.header->text();
    return titles;
}

QList<AnnotationRowView *> AnnotationListView::rows() const
{
    QList<AnnotationRowView *> out;
    for (const auto &[page, section] : m_sections)
        out.append(section.rows);
    return out;
}

QString AnnotationListView::footerText() const { return m_footer->text(); }

// Does nothing once the document model is gone, as the QPointer is null by then.
void AnnotationListView::selectAnnotation(const AnnotationModel &annotation)
{
    if (m_model)
        AnnotationListing::select(*m_model, annotation);
}

} // namespace vesk
