/*
 * Builds the export dialog and runs its two exports as coroutines on the main thread, handing the
 * page work to a pool worker. The child views report edits through signals into the sheet's own
 * settings, and refresh() writes the current state back to the widgets. performExport() raises the
 * exporting flag, then the image or text path asks for a target, fetches the document, starts the
 * worker and awaits it. Each path clears the flag before it ends while the sheet still exists, and
 * after each wait it checks that the sheet is still there before touching a member.
 */
#include "pdftools/views/ExportSheet.h"

#include "ui/controls/ProgressOverlay.h"
#include "pdftools/views/ImageExportOptionsView.h"
#include "pdftools/views/PageRangeSelector.h"
#include "pdftools/views/SegmentedPicker.h"
#include "pdftools/views/ToolSheetStyle.h"
#include "platform/core/WorkerPool.h"
#include "platform/pdf/PDFDocument.h"
#include "viewer/DocumentViewModel.h"

#include <QCoro/QCoroFuture>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace vesk {

namespace {

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Labels follow allCases order, so a segment's index is also the format's index; the chosen
// handler and refresh() both rely on that.
QStringList exportFormatLabels()
{
    QStringList labels;
    for (PageExportFormat f : allCases<PageExportFormat>())
        labels << toRawValue(f);
    return labels;
}

// Shown by both export paths when the view model is gone or has no PDF to give.
const QString kNoDocument = QStringLiteral("No document available.");

} // namespace

ExportSheet::ExportSheet(DocumentViewModel *viewModel, QWidget *parent)
    : QDialog(parent), m_viewModel(viewModel),
      m_formatPicker(new SegmentedPicker(QStringLiteral("Format:"), exportFormatLabels(), this)),
      m_formatBlock(new QStackedWidget(this))
{
    // With the width fixed, the adjustSize() calls below change the height alone.
    setObjectName(QStringLiteral("exportSheet"));
    setWindowTitle(QStringLiteral("Export Document"));
    setFixedWidth(kWidth);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(16);

    auto *title = tool_style::label(QStringLiteral("Export Document"), tool_style::title3(), style::primaryText(), this);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addWidget(m_formatPicker);
    column->addWidget(divider(this));

    // The order of adding sets the stack index: 0 is the image options, 1 the text caption.
    // refresh() picks the block by these numbers.
    m_imageOptions = new ImageExportOptionsView(m_imageSettings, kDPIPresets, m_formatBlock);
    m_formatBlock->addWidget(m_imageOptions);
    m_textCaption = tool_style::label(QString(), tool_style::caption(), style::secondaryText(), m_formatBlock);
    m_textCaption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_formatBlock->addWidget(m_textCaption);
    column->addWidget(m_formatBlock);
    column->addWidget(divider(this));

    // Without a view model the selector gets a page count of 0. The count is read here once; an
    // export asks the view model again.
    m_rangeSelector = new PageRangeSelector(m_pageRange, viewModel ? viewModel->pageCount() : 0, this);
    column->addWidget(m_rangeSelector);
    m_errorLabel = tool_style::label(QString(), tool_style::caption(), tool_style::red(), this, true);
    column->addWidget(m_errorLabel);
    column->addWidget(divider(this));

    auto *buttons = new QHBoxLayout;
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    // Cancel must not become the default button when it takes focus, so Return stays with Export.
    m_cancelButton->setAutoDefault(false);
    m_exportButton = new QPushButton(QStringLiteral("Export"), this);
    m_exportButton->setDefault(true);
    buttons->addWidget(m_cancelButton);
    buttons->addStretch(1);
    buttons->addWidget(m_exportButton);
    column->addLayout(buttons);

    // An index outside the list falls back to the current format.
    connect(m_formatPicker, &SegmentedPicker::chosen, this,
            [this](int index) { setExportFormat(allCases<PageExportFormat>().value(index, m_exportFormat)); });
    // Storing is enough: the options view has already redrawn itself before it emits.
    connect(m_imageOptions, &ImageExportOptionsView::settingsChanged, this,
            [this](const ImageExportSettings &s) { m_imageSettings = s; });
    connect(m_rangeSelector, &PageRangeSelector::pageRangeChanged, this,
            [this](const PageRange &range) {
                m_pageRange = range;
                // Deferred to the next event loop pass, so that the layout has taken in the shown
                // or hidden rows before the sheet is measured.
                QTimer::singleShot(0, this, [this] { adjustSize(); }); // the selector's block changed
            });
    // Choosing another image format shows or hides the quality group, which changes the height
    // needed.
    connect(m_imageOptions, &ImageExportOptionsView::settingsChanged, this,
            [this] { QTimer::singleShot(0, this, [this] { adjustSize(); }); });
    connect(m_cancelButton, &QPushButton::clicked, this, &ExportSheet::reject);
    // The export begins with the click; the empty continuation is there because nothing here waits
    // for its end.
    connect(m_exportButton, &QPushButton::clicked, this, [this] { QCoro::connect(performExport(), this, [] {}); });
    refresh();
}

void ExportSheet::setExportFormat(PageExportFormat format)
{
    m_exportFormat = format;
    refresh();
}

// The options view emits nothing from setSettings(), so the sheet's copy has to be set here as
// well.
void ExportSheet::setImageSettings(const ImageExportSettings &settings)
{
    m_imageSettings = settings;
    m_imageOptions->setSettings(settings);
}

// Cancel, Escape and the window's close button all arrive here. The flag is already up while the
// save panel is open, so the sheet stays then too. accept() does not pass through here.
void ExportSheet::reject()
{
    // No way out while pages are being written.
    if (m_isExporting)
        return;
    QDialog::reject();
}

void ExportSheet::refresh()
{
    m_formatPicker->setCurrentIndex(int(allCases<PageExportFormat>().indexOf(m_exportFormat)));
    const int block = m_exportFormat == PageExportFormat::images ? 0 : 1;
    // The block shown sets the height, not the taller one hidden.
    for (int i = 0; i < m_formatBlock->count(); ++i)
        m_formatBlock->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                                i == block ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    m_formatBlock->setCurrentIndex(block);
    // The caption is set for images as well, where its block is hidden; the plain text wording is
    // then simply not seen.
    m_textCaption->setText(m_exportFormat == PageExportFormat::rtf ? QStringLiteral("Export text content as Rich Text Format.")
                                                               : QStringLiteral("Export text content as plain text."));
    m_errorLabel->setVisible(m_errorMessage.has_value());
    m_errorLabel->setText(m_errorMessage.value_or(QString()));
    m_exportButton->setEnabled(!m_isExporting);
    adjustSize();
}

// Keeps flag and overlay in step and may be called twice with the same value. After a cancelled
// panel there is no overlay yet, so false just lowers the flag and enables Export again.
void ExportSheet::setExporting(bool exporting)
{
    m_isExporting = exporting;
    if (exporting && !m_overlay) {
        m_overlay = new ProgressOverlay(this);
        m_overlay->setMessage(QStringLiteral("Exporting..."));
        m_overlay->setProgress(std::nullopt);
        m_overlay->setGeometry(rect());
        m_overlay->show();
        m_overlay->raise();
    } else if (!exporting && m_overlay) {
        // Deleting the overlay clears the QPointer, so the next export builds a new one.
        delete m_overlay.data();
    }
    refresh();
}

void ExportSheet::setErrorMessage(std::optional<QString> message)
{
    m_errorMessage = std::move(message);
    refresh();
}

QCoro::Task<void> ExportSheet::performExport()
{
    if (m_isExporting)
        co_return;
    // Set directly, not through setExporting(): a second call is turned away while the panel is
    // open, but the overlay waits until there is work to show. The refresh in setErrorMessage()
    // then disables Export.
    m_isExporting = true;
    setErrorMessage(std::nullopt);
    QPointer<ExportSheet> self(this);
    if (m_exportFormat == PageExportFormat::images) {
        auto task = exportPageImages();
        co_await task;
    } else {
        auto task = exportPageText();
        co_await task;
    }
    // On success the sheet has been accepted by now and may be gone; the signal is sent only if it
    // still exists.
    if (self)
        emit exportFinished();
}

QCoro::Task<void> ExportSheet::exportPageImages()
{
    QPointer<ExportSheet> self(this);
    SavePanelRequest request;
    request.title = QStringLiteral("Export Images");
    request.proposedName = QStringLiteral("Exported Images");
    // The modal panel runs its own event loop, in which the sheet can be destroyed; hence the
    // check of self straight after it. The path returned is used as a folder.
    const std::optional<QString> folder = dialogs.save(this, request);
    if (!self)
        co_return;
    if (!folder) {
        setExporting(false);
        co_return;
    }
    // Fetched after the panel, since the tab may have closed while it was open. The shared pointer
    // then keeps the document alive for the worker.
    const std::shared_ptr<pdf::PDFDocument> document = m_viewModel ? m_viewModel->toolPDFDocument() : nullptr;
    if (!document) {
        setErrorMessage(kNoDocument);
        setExporting(false);
        co_return;
    }
    setExporting(true);
    // The page list is worked out on the main thread, and the worker gets copies, so it touches
    // neither the sheet nor the view model.
    const std::vector<qint64> pages = pagesToExport(m_pageRange, m_viewModel->pageCount());
    QFuture<ImageExportResult> work =
        QtConcurrent::run(workerPool(), [document, pages, dir = *folder, settings = m_imageSettings] {
            // The qualifier is needed: inside the class the bare name would find the member
            // function.
            return vesk::exportPageImages(*document, pages, dir, settings);
        });
    const ImageExportResult result = co_await work;
    if (!self)
        co_return;
    if (const std::optional<QString> message = result.errorMessage()) {
        setErrorMessage(message);
        setExporting(false);
        co_return;
    }
    setExporting(false);
    // Copied before accept(), because closing may end the sheet's life; from there on only locals
    // are used.
    const ToolDialogs d = dialogs;
    accept();
    d.reveal(*folder, true);
}

QCoro::Task<void> ExportSheet::exportPageText()
{
    QPointer<ExportSheet> self(this);
    const bool rtf = m_exportFormat == PageExportFormat::rtf;
    SavePanelRequest request;
    request.title = rtf ? QStringLiteral("Export Rich Text") : QStringLiteral("Export Plain Text");
    // Without a view model the name is built from "Untitled". The format goes in too, and the
    // filter and suffix below follow the same choice.
    request.proposedName =
        proposedTextFileName(m_viewModel ? m_viewModel->title() : QStringLiteral("Untitled"), m_exportFormat);
    request.nameFilters = {rtf ? QStringLiteral("Rich Text (*.rtf)") : QStringLiteral("Plain text (*.txt)")};
    request.defaultSuffix = rtf ? QStringLiteral("rtf") : QStringLiteral("txt");
    const std::optional<QString> path = dialogs.save(this, request);
    if (!self)
        co_return;
    if (!path) {
        setExporting(false);
        co_return;
    }
    const std::shared_ptr<pdf::PDFDocument> document = m_viewModel ? m_viewModel->toolPDFDocument() : nullptr;
    if (!document) {
        setErrorMessage(kNoDocument);
        setExporting(false);
        co_return;
    }
    setExporting(true);
    const std::vector<qint64> pages = pagesToExport(m_pageRange, m_viewModel->pageCount());
    QFuture<std::optional<QString>> work =
        QtConcurrent::run(workerPool(), [document, pages, target = *path, format = m_exportFormat] {
            // Gathering the text and writing the file both happen on the worker. The result is the
            // reason for a failure, or empty on success.
            return writeTextExport(target, assemblePageText(*document, pages), format);
        });
    const std::optional<QString> failure = co_await work;
    if (!self)
        co_return;
    if (failure) {
        setErrorMessage(QStringLiteral("Export failed: ") + *failure);
        setExporting(false);
        co_return;
    }
    setExporting(false);
    const ToolDialogs d = dialogs;
    accept();
    // The flag is false for a single file; the image path passes true for its folder.
    d.reveal(*path, false);
}

} // namespace vesk
