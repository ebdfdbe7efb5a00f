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
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vesk {

namespace annotation_list_detail {

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText); // a note may look like markup; it is shown as written
    label->setText(text);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name(QColor::HexArgb)));
    return label;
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
    if (preview) {
        m_preview = plainLabel(*preview, style::systemFont(10), style::primaryText(), this);
        m_preview->setWordWrap(true);
        // At most three lines.
        m_preview->setMaximumHeight(int(3 * QFontMetricsF(m_preview->font()).lineSpacing()) + 1);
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
    p.drawEllipse(QRectF(8, height() / 2.0 - 5, 10, 10));
}

void AnnotationRowView::mouseReleaseEvent(QMouseEvent *event)
{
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
    divider->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(style::primary(0.1).name(QColor::HexArgb)));
    column->addWidget(divider);
    auto *footerRow = new QHBoxLayout;
    footerRow->setContentsMargins(8, 8, 8, 8);
    footerRow->addStretch(1);
    footerRow->addWidget(m_footer);
    column->addLayout(footerRow);

    if (m_annotations) {
        // Later: a change can come from a row's own click (through the
        // selection), and the rebuild replaces that row.
        connect(m_annotations, &AnnotationViewModel::changed, this, &AnnotationListView::rebuild,
                Qt::QueuedConnection);
        m_annotations->refreshAnnotationModels();
    }
    rebuild();
}

void AnnotationListView::rebuild()
{
    const QList<AnnotationModel> models = m_annotations ? m_annotations->annotationModels() : QList<AnnotationModel>();
    m_footer->setText(AnnotationListing::footerText(models.size()));
    m_scroll->setVisible(!models.isEmpty());
    // No "No Annotations" while the first listing is still being read.
    m_empty->setVisible(models.isEmpty() && !(m_annotations && m_annotations->isListing()));
    auto *body = new QWidget;
    body->setAutoFillBackground(false);
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(0, 4, 0, 4);
    list->setSpacing(0);
    for (const auto &[page, onPage] : AnnotationListing::groupByPage(models)) {
        QLabel *header = plainLabel(AnnotationListing::sectionTitle(page), style::systemFont(11, QFont::DemiBold),
                                    style::secondaryText(), body);
        header->setObjectName(QStringLiteral("annotationSection"));
        header->setContentsMargins(8, 6, 8, 2);
        list->addWidget(header);
        for (const AnnotationModel &m : onPage) {
            auto *row = new AnnotationRowView(m, body);
            connect(row, &AnnotationRowView::clicked, this, &AnnotationListView::selectAnnotation);
            list->addWidget(row);
        }
    }
    list->addStretch(1);
    m_scroll->setWidget(body); // the old body goes with it
    m_listBody = body;
}

QStringList AnnotationListView::sectionTitles() const
{
    QStringList titles;
    if (!m_listBody)
        return titles;
    for (QLabel *label : m_listBody->findChildren<QLabel *>(QStringLiteral("annotationSection")))
        titles << label->text();
    return titles;
}

QList<AnnotationRowView *> AnnotationListView::rows() const
{
    return m_listBody ? m_listBody->findChildren<AnnotationRowView *>() : QList<AnnotationRowView *>();
}

QString AnnotationListView::footerText() const { return m_footer->text(); }

void AnnotationListView::selectAnnotation(const AnnotationModel &annotation)
{
    if (m_model)
        AnnotationListing::select(*m_model, annotation);
}

} // namespace vesk
