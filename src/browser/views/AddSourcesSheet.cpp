/*
 * Builds the "Add sources" dialog, where files are dropped or chosen and links are pasted, and
 * shows how their import goes. The widgets hand files and link text to an AddSourcesModel, which
 * does the importing and answers with signals. On those signals syncState() sets the controls from
 * the model and syncRows() rebuilds the progress rows, so the model remains the source of what is
 * shown. Callbacks that may run late hold a QPointer to the window link or the sheet and do
 * nothing once it is gone.
 */
#include "browser/views/AddSourcesSheet.h"

#include "ui/LibraryWindowLink.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "browser/AddSourcesModel.h"
#include "browser/LinkParsing.h"
#include "browser/views/BrowserStyle.h"
#include "library/store/LibraryStore.h"

#include <algorithm>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

// The dashed box: a click opens the chooser, any dragged file is taken
// (the import decides what it can read).
class SourceDropZone final : public QWidget
{
public:
    // Either callback may be left unset; the click or drop then has no effect.
    std::function<void()> onClick;
    std::function<void(const QList<QUrl> &)> onDrop;

    explicit SourceDropZone(QWidget *parent) : QWidget(parent)
    {
        // Without this Qt delivers no drag or drop events to the widget.
        setAcceptDrops(true);
        setMinimumHeight(150);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(QStringLiteral("Drop or click to upload your files"));
    }
    [[nodiscard]] bool targeted() const { return m_targeted; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by half the 1.2 pen width, so the outline is not cut off at the widget's edge.
        const QRectF r = QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6);
        QPainterPath shape;
        shape.addRoundedRect(r, 12, 12);
        p.fillPath(shape, m_targeted ? style::accent(0.08) : style::primary(0.015));
        QPen dash(m_targeted ? style::accent() : style::primary(0.18), 1.2);
        // Dash lengths count in pen widths, so dividing by 1.2 gives dashes of 6 pixels and gaps
        // of 4.
        dash.setDashPattern({6 / 1.2, 4 / 1.2});
        p.setPen(dash);
        p.drawPath(shape);
        // Set after the box is drawn, so a disabled zone fades its icon and text but not its fill
        // and outline.
        p.setOpacity(isEnabled() ? 1.0 : 0.5);
        // The circle, gaps and two text lines add up to 88 and are centred as one block. In a zone
        // 150 high the block runs from 31 to 119.
        const qreal top = r.center().y() - (40 + 10 + 17 + 6 + 15) / 2.0;
        const QRectF circle(r.center().x() - 20, top, 40, 40);
        p.setPen(Qt::NoPen);
        p.setBrush(style::primary(0.04));
        p.drawEllipse(circle);
        symbols::paint(p, circle.adjusted(11, 11, -11, -11), QStringLiteral("square.and.arrow.up"), style::primary(), 18);
        p.setFont(style::mediumFont(13));
        p.setPen(style::primary());
        p.drawText(QRectF(r.left(), circle.bottom() + 10, r.width(), 17), Qt::AlignCenter,
                   QStringLiteral("Drop or click to upload your files"));
        p.setFont(style::systemFont(12));
        p.setPen(style::secondaryText());
        p.drawText(QRectF(r.left(), circle.bottom() + 10 + 17 + 6, r.width(), 15), Qt::AlignCenter,
                   QStringLiteral("PDF, HTML snapshots, and Markdown"));
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Acting on release lets the user call the click off by moving out of the box first.
        if (isEnabled() && rect().contains(event->position().toPoint()) && onClick)
            onClick();
    }
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        // Any URL is enough to light the box up; dropEvent does the sorting out of local files. An
        // enter event that is not accepted leaves the zone without the drop.
        if (!event->mimeData()->hasUrls())
            return;
        event->acceptProposedAction();
        m_targeted = true;
        update();
    }
    void dragLeaveEvent(QDragLeaveEvent *) override
    {
        m_targeted = false;
        update();
    }
    void dropEvent(QDropEvent *event) override
    {
        // Qt sends no leave event after a drop, so the highlight is cleared here.
        m_targeted = false;
        update();
        event->acceptProposedAction();
        QList<QUrl> files;
        // Web addresses dragged from a browser are skipped, and a drop with no local file in it
        // does not call onDrop.
        for (const QUrl &url : event->mimeData()->urls())
            if (url.isLocalFile())
                files.append(url);
        if (!files.isEmpty() && onDrop)
            onDrop(files);
    }

private:
    bool m_targeted = false;
};

namespace {

// One progress row on its faint rounded card.
class ProgressRowView final : public QWidget
{
public:
    // The row is copied, so the view is a snapshot: a change in progress shows when syncRows()
    // makes a new view.
    ProgressRowView(const AddSourceProgressRow &row, QWidget *parent) : QWidget(parent), m_row(row)
    {
        // A fixed height also sets minimumHeight(), which syncRows() adds up to size the list.
        setFixedHeight(row.detail ? 50 : 34);
        setAccessibleName(row.title);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath card;
        card.addRoundedRect(QRectF(rect()), 8, 8);
        p.fillPath(card, style::primary(0.035));
        const QRectF icon(10, (height() - 18) / 2.0, 18, 18);
        switch (m_row.status) {
        case AddSourceProgressRow::Status::pending:
            symbols::paint(p, icon, QStringLiteral("clock"), style::secondaryText(), 14);
            break;
        case AddSourceProgressRow::Status::running: {
            p.setPen(QPen(style::primary(0.5), 1.6));
            const QRectF arc = icon.adjusted(3, 3, -3, -3);
            // A ring can show a share only when the expected size is known; otherwise the fixed
            // three-quarter arc below is drawn.
            if (m_row.expected > 0 && m_row.received >= 0) {
                p.setPen(QPen(style::primary(0.15), 1.6));
                p.drawEllipse(arc);
                p.setPen(QPen(style::accent(), 1.6));
                // Qt counts angles in sixteenths of a degree, from three o'clock and
                // anticlockwise. The arc thus starts at the top and its negative span runs
                // clockwise: 25 of 100 gives -1440, a quarter turn. min() stops at a full circle
                // when more arrives than was expected.
                p.drawArc(arc, 90 * 16, -int(360 * 16 * std::min(1.0, double(m_row.received) / m_row.expected)));
            } else {
                p.drawArc(arc, 90 * 16, 270 * 16);
            }
            break;
        }
        case AddSourceProgressRow::Status::success:
            symbols::paint(p, icon, QStringLiteral("checkmark.circle.fill"), browserstyle::green(), 14);
            break;
        case AddSourceProgressRow::Status::failure:
            symbols::paint(p, icon, QStringLiteral("exclamationmark.circle.fill"), browserstyle::red(), 14);
            break;
        }
        // Left margin, icon and gap put the text at 38; a row 584 wide leaves it 536 before the
        // right margin.
        const qreal x = 10 + 18 + 10;
        const qreal w = width() - x - 10;
        const QFont titleFont = style::mediumFont(13);
        p.setFont(titleFont);
        p.setPen(style::primary());
        // At the heights set in the constructor both cases give 8, since (34 - 18) / 2 is 8, so
        // titles sit equally far from the top with or without a detail line.
        const qreal top = m_row.detail ? 8 : (height() - 18) / 2.0;
        // Eliding in the middle keeps the end of a long title in view, such as a file's extension.
        p.drawText(QRectF(x, top, w, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(titleFont).elidedText(m_row.title, Qt::ElideMiddle, w));
        if (m_row.detail) {
            const QFont detailFont = style::systemFont(12);
            p.setFont(detailFont);
            p.setPen(style::secondaryText());
            p.drawText(QRectF(x, top + 20, w, 16), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetricsF(detailFont).elidedText(*m_row.detail, Qt::ElideMiddle, w));
        }
    }

private:
    AddSourceProgressRow m_row;
};

// The links box's rounded frame.
class LinksFrame final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        // This fill is the links box's visible background, since the text edit on top of it is
        // made transparent.
        p.fillPath(shape, palette().color(QPalette::Base));
        p.setPen(QPen(style::primary(0.08), 1));
        p.drawPath(shape);
    }
};

} // namespace

AddSourcesSheet::AddSourcesSheet(LibraryWindowLink *appState, BrowserImports *imports, QWidget *parent)
    : QDialog(parent), m_appState(appState)
{
    setModal(true);
    setWindowTitle(QStringLiteral("Add sources"));
    setFixedWidth(640);
    setMinimumHeight(420);

    // The model's callbacks below can run when the window link is already gone, so they hold it
    // weakly.
    QPointer<LibraryWindowLink> state(appState);
    // `imports` is dereferenced here and must not be null.
    m_model = std::make_unique<AddSourcesModel>(*imports, [state](const LibraryItem &item) {
        LibraryStore *s = state ? state->libraryItemStore() : nullptr;
        if (!s)
            return;
        // An item joins the collection selected when this callback runs, not the one selected when
        // the sheet opened. With no collection or a smart one selected, this step adds it to none.
        if (const auto collection = s->selectedCollection(); collection && !collection->isSmart)
            s->addItem(item, collection->id);
    });

    // Replaces the window's selection with this single item.
    m_model->selectItem = [state](const LibraryItem &item) {
        if (state)
            state->setSelectedLibraryItemIDs({item.id});
    };

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(28, 20, 28, 14);
    auto *title = new QLabel(QStringLiteral("Add sources"), this);
    title->setFont(style::systemFont(16, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch(1);
    m_close = new QToolButton(this);
    m_close->setAutoRaise(true);
    m_close->setFixedSize(32, 32);
    m_close->setIconSize(QSize(14, 14));
    m_close->setIcon(symbols::icon(QStringLiteral("xmark"), style::primary(), 14));
    m_close->setAccessibleName(QStringLiteral("Close"));
    // Closes through accept(), because reject() is overridden to do nothing.
    connect(m_close, &QToolButton::clicked, this, &QDialog::accept);
    header->addWidget(m_close);
    column->addLayout(header);

    auto *content = new QVBoxLayout;
    content->setContentsMargins(28, 0, 28, 26);
    content->setSpacing(18);

    m_zone = new SourceDropZone(this);
    // chooseFiles is looked up at the click, so it may be assigned after this lambda, as below, or
    // replaced later. The chooser can answer long after the click, hence the guard on the sheet.
    m_zone->onClick = [this] {
        QPointer<AddSourcesSheet> self(this);
        if (chooseFiles)
            chooseFiles([self](QList<QUrl> files) {
                if (self)
                    (void)self->m_model->importFiles(files);
            });
    };
    m_zone->onDrop = [this](const QList<QUrl> &files) { dropFiles(files); };
    // Cancelling the dialog never calls `done`. open() returns at once, so the files arrive
    // through the callback, and the dialog deletes itself when closed.
    chooseFiles = [this](std::function<void(QList<QUrl>)> done) {
        auto *dialog = new QFileDialog(this, QStringLiteral("Select PDF, HTML, or Markdown files to add to your library"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->setFileMode(QFileDialog::ExistingFiles);
        dialog->setNameFilters({QStringLiteral("PDF, HTML, or Markdown (*.pdf *.html *.htm *.md *.markdown)")});
        // The widget-based chooser (no portal, no platform theme) never
        // sends urlsSelected; acceptance and the selection it leaves are
        // common to both kinds.
        connect(dialog, &QDialog::accepted, this, [dialog, done] { done(dialog->selectedUrls()); });
        dialog->open();
    };
    content->addWidget(m_zone);

    auto *frame = new LinksFrame(this);
    auto *frameColumn = new QVBoxLayout(frame);
    frameColumn->setContentsMargins(0, 0, 0, 0);
    frameColumn->setSpacing(0);
    m_links = new QPlainTextEdit(frame);
    m_links->setFrameShape(QFrame::NoFrame);
    m_links->setFixedHeight(118);
    m_links->setFont(style::systemFont(13));
    m_links->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_links->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_links->document()->setDocumentMargin(12);
    // Both the base colour and the viewport's own fill have to go, or the editor would paint a
    // square-cornered block over the rounded frame.
    QPalette linksPalette = m_links->palette();
    linksPalette.setColor(QPalette::Base, Qt::transparent);
    m_links->setPalette(linksPalette);
    m_links->viewport()->setAutoFillBackground(false);
    frameColumn->addWidget(m_links);
    m_placeholder = new QLabel(QStringLiteral("Or paste links here to add webpages or PDFs\n\nTo add multiple links, separate with spaces or new lines"),
                               m_links);
    m_placeholder->setFont(style::systemFont(13));
    m_placeholder->setStyleSheet(QStringLiteral("color: %1").arg(style::secondaryText().name(QColor::HexArgb)));
    // The label lies over the editor; without this a click on the hint would not place the caret.
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_placeholder->move(16, 15);
    m_placeholder->adjustSize();
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 0, 16, 14);
    footer->setSpacing(14);
    m_counter = new QLabel(linkCounterText(0), frame);
    m_counter->setFont(style::mediumFont(12));
    m_counter->setStyleSheet(QStringLiteral("color: %1").arg(style::secondaryText().name(QColor::HexArgb)));
    footer->addWidget(m_counter);
    footer->addStretch(1);
    m_addButton = new QPushButton(QStringLiteral("Add links"), frame);
    m_addButton->setFixedHeight(32);
    m_addButton->setFont(style::systemFont(13, QFont::DemiBold));
    footer->addWidget(m_addButton);
    frameColumn->addLayout(footer);
    content->addWidget(frame);

    m_importsSection = new QWidget(this);
    auto *importsColumn = new QVBoxLayout(m_importsSection);
    importsColumn->setContentsMargins(0, 0, 0, 0);
    importsColumn->setSpacing(8);
    auto *headingRow = new QHBoxLayout;
    headingRow->setContentsMargins(0, 0, 0, 0);
    auto *heading = new QLabel(QStringLiteral("Imports"), m_importsSection);
    heading->setFont(style::systemFont(13, QFont::DemiBold));
    headingRow->addWidget(heading);
    headingRow->addStretch(1);
    // Stops a batch between two sources; what was added stays.
    m_cancelImports = new QPushButton(QStringLiteral("Cancel"), m_importsSection);
    m_cancelImports->setObjectName(QStringLiteral("add_sources_cancel"));
    // syncState() shows the button while an import is running.
    m_cancelImports->hide();
    connect(m_cancelImports, &QPushButton::clicked, this, [this] { m_model->cancelImports(); });
    headingRow->addWidget(m_cancelImports);
    importsColumn->addLayout(headingRow);
    m_scroll = new QScrollArea(m_importsSection);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // syncRows() reads this limit back when it sets the minimum height, so the two stay in step.
    m_scroll->setMaximumHeight(170);
    auto *rowsHost = new QWidget(m_scroll);
    m_rowsLayout = new QVBoxLayout(rowsHost);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(6);
    // Keeps the rows at the top. syncRows() counts on this stretch being the last item in the
    // layout and leaves it in place.
    m_rowsLayout->addStretch(1);
    m_scroll->setWidget(rowsHost);
    importsColumn->addWidget(m_scroll);
    m_importsSection->hide();
    content->addWidget(m_importsSection);
    content->addStretch(1);
    column->addLayout(content);

    // The counter follows the box, recounted once typing pauses for a
    // moment: a megabyte pasted into it stays responsive.
    auto *recount = new QTimer(this);
    recount->setSingleShot(true);
    recount->setInterval(120);
    connect(recount, &QTimer::timeout, this, &AddSourcesSheet::syncState);
    // The model gets the text at once and only the count waits. Each start() restarts the 120 ms,
    // so a burst of typing ends in one timed recount.
    connect(m_links, &QPlainTextEdit::textChanged, this, [this, recount] {
        m_model->setLinkText(m_links->toPlainText());
        m_placeholder->setVisible(m_links->toPlainText().isEmpty());
        recount->start();
    });
    // Carries a change made by the model back into the box. The comparison stops the two from
    // echoing each other, and spares the caret and undo history that setPlainText() would reset.
    connect(m_model.get(), &AddSourcesModel::linkTextChanged, this, [this] {
        if (m_links->toPlainText() != m_model->linkText())
            m_links->setPlainText(m_model->linkText());
        syncState();
    });
    connect(m_addButton, &QPushButton::clicked, this, [this] { m_model->importLinks(); });
    connect(m_model.get(), &AddSourcesModel::importingChanged, this, &AddSourcesSheet::syncState);
    connect(m_model.get(), &AddSourcesModel::rowsChanged, this, &AddSourcesSheet::syncRows);
    // Gives the button, counter and placeholder their first state, before any signal has come.
    syncState();
}

AddSourcesSheet::~AddSourcesSheet() = default;

QWidget *AddSourcesSheet::dropZone() const { return m_zone; }

// Three dropped files make three importFiles() calls of one file each, whereas the chooser passes
// its whole selection in one call.
void AddSourcesSheet::dropFiles(const QList<QUrl> &files)
{
    // Each dropped file is a call of its own, after the drop returns.
    QPointer<AddSourcesSheet> self(this);
    for (const QUrl &file : files)
        QTimer::singleShot(0, this, [self, file] {
            if (self)
                (void)self->m_model->importFiles({file});
        });
}

// Escape and the window's close button both come to reject() in QDialog; leaving it empty keeps
// the sheet open, so a stray key does not lose pasted links. The sheet's own close button still
// works.
void AddSourcesSheet::reject() {}

void AddSourcesSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), style::windowBackground());
}

// Sets each control afresh from the model and the links box, so it can be called at any time and
// as often as needed. During an import the zone, links box and add button are locked, while the
// close button is left alone.
void AddSourcesSheet::syncState()
{
    const bool importing = m_model->isImporting();
    const qsizetype count = m_model->parsedLinks().size();
    m_counter->setText(linkCounterText(count));
    m_zone->setEnabled(!importing);
    m_cancelImports->setVisible(importing);
    m_links->setReadOnly(importing);
    m_addButton->setText(importing ? QStringLiteral("Adding\u2026") : QStringLiteral("Add links"));
    // Two links in the box enable the button; the same two during an import, or no links at all,
    // leave it disabled and paler.
    const bool enabled = !importing && count > 0;
    m_addButton->setEnabled(enabled);
    const QColor fill = style::accent(enabled ? 1.0 : 0.45);
    m_addButton->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border: none; border-radius: 8px; padding: 0 18px; }")
                                   .arg(fill.name(QColor::HexArgb)));
    m_placeholder->setVisible(m_links->toPlainText().isEmpty());
}

void AddSourcesSheet::syncRows()
{
    // Rebuilds the list from nothing and stops at one item, the trailing stretch. takeAt() hands
    // over the layout item, which does not own its widget, so both are deleted.
    while (m_rowsLayout->count() > 1) {
        QLayoutItem *item = m_rowsLayout->takeAt(0);
        delete item->widget();
        delete item;
    }
    const QList<AddSourceProgressRow> &rows = m_model->rows();
    for (qsizetype i = 0; i < rows.size(); ++i)
        m_rowsLayout->insertWidget(int(i), new ProgressRowView(rows.at(i), m_rowsLayout->parentWidget()));
    // The list keeps room for the rows it has, up to its most, so a
    // refused file's row is seen rather than scrolled out of a sliver.
    int rowsHeight = 0;
    // Leaves out the stretch at the end. Rows of 34, 50 and 34 with spacing 6 need 136 and fit;
    // five rows of 34 need 200, so the minimum stops at 170 and the list scrolls.
    for (int i = 0; i + 1 < m_rowsLayout->count(); ++i)
        rowsHeight += m_rowsLayout->itemAt(i)->widget()->minimumHeight() + m_rowsLayout->spacing();
    m_scroll->setMinimumHeight(std::min(rowsHeight, m_scroll->maximumHeight()));
    m_importsSection->updateGeometry();
    const bool any = !rows.isEmpty();
    // True only when the section has to change: rows exist but it is hidden, or none exist and it
    // is showing. isHidden() reads the section's own flag, so this also works before the sheet
    // itself is on screen.
    if (any == m_importsSection->isHidden()) {
        m_importsSection->setVisible(any);
        setMinimumHeight(any ? 540 : 420);
    }
    if (any) {
        // The sheet grows to fit the section but is not shrunk here, so a taller size is kept.
        const int wanted = std::max(minimumHeight(), sizeHint().height());
        if (height() < wanted)
            resize(width(), wanted);
    }
}

} // namespace vesk
