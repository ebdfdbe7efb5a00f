/*
 * Turns a print dialog's choices into a PrintRequest and carries it out as an asynchronous job.
 * The constructor fixes the route, start branches on it, and finish is where the routes meet and
 * the result is emitted. Workers in a single-threaded pool build PDF bytes or render images, then
 * post back to the main thread, where the job's own fields, the painter and the lp process are
 * used. The raster route is a loop across threads: renderNext queues one page, paintRendered draws
 * it and calls renderNext again. A shared atomic flag carries cancellation to the workers and
 * outlives the job. printPages is a separate, blocking path that shares none of that state.
 */
#include "app/views/DocumentPrinter.h"

#include "library/support/LogCategory.h"
#include "platform/core/Error.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"
#include "ui/controls/ProgressOverlay.h"
#include "platform/core/Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QThreadPool>

namespace vesk {

namespace {

// One worker for print jobs: a job's pages go one after the other, and
// printing never takes the tile renderers' threads.
QThreadPool &printPool()
{
    // The pool is never deleted, so no pool destructor waits at exit for a page still rendering.
    static auto *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}

// Caps rendering, not the sheet: a 1200 DPI printer gets pages rendered at 300 DPI, a sixteenth of
// the pixels, and drawImage scales them up.
constexpr double kMaxRasterDPI = 300;

// Prefers the user-facing text of a VeskError; other exceptions give their what() text, read as
// UTF-8.
QString messageOf(const std::exception &error)
{
    const auto *vesk = dynamic_cast<const VeskError *>(&error);
    return vesk ? vesk->userMessage() : QString::fromUtf8(error.what());
}

} // namespace

// Fills either outputFile or printerName, not both; the job's constructor picks its route from
// which one is set.
PrintRequest printRequestOf(const QPrinter &printer)
{
    PrintRequest request;
    if (printer.outputFormat() == QPrinter::PdfFormat)
        request.outputFile = printer.outputFileName();
    else
        request.printerName = printer.printerName();
    // A preset range counts even if the dialog's mode is not PageRange. Without either, both ends
    // stay 0, which later code reads as the whole document.
    if (printer.printRange() == QPrinter::PageRange || printer.fromPage() > 0) {
        request.fromPage = printer.fromPage();
        request.toPage = printer.toPage();
    }
    request.copies = std::max(1, printer.copyCount());
    request.duplex = printer.duplex() == QPrinter::DuplexLongSide || printer.duplex() == QPrinter::DuplexAuto;
    request.title = printer.docName();
    return request;
}

// Converts one-based inclusive pages to zero-based indexes and clamps the end: pages 2 to 9 of a
// 5-page document become indexes 1 to 4.
QByteArray printablePDF(pdf::PDFDocument &document, int fromPage, int toPage)
{
    const int count = document.pageCount();
    const int from = fromPage > 0 ? fromPage - 1 : 0;
    const int to = toPage > 0 ? std::min(toPage, count) - 1 : count - 1;
    // Tests the resolved range, so an explicit 1 to 5 of 5 pages also returns the document's own
    // bytes without a copy.
    if (from == 0 && to == count - 1)
        return document.data();
    auto chosen = pdf::PDFDocument::create();
    // Inserting at the current page count appends, which keeps the document's order; an index that
    // yields no page is skipped.
    for (int index = from; index <= to; ++index)
        if (const auto page = document.page(index))
            chosen->insertPage(*page, chosen->pageCount());
    return chosen->data();
}

// Each value is its own list element and QProcess runs lp without a shell, so spaces or quotes in
// a title or queue name need no escaping.
QStringList lpArguments(const PrintRequest &request, const QString &file)
{
    QStringList args;
    if (!request.printerName.isEmpty())
        args << QStringLiteral("-d") << request.printerName;
    if (request.copies > 1)
        args << QStringLiteral("-n") << QString::number(request.copies);
    if (!request.title.isEmpty())
        args << QStringLiteral("-t") << request.title;
    // The sides option is given for single-sided jobs too, so the queue's own default does not
    // decide.
    args << QStringLiteral("-o")
         << (request.duplex ? QStringLiteral("sides=two-sided-long-edge") : QStringLiteral("sides=one-sided"));
    // The file last, after "--": a name starting with "-" is no option.
    args << QStringLiteral("--") << file;
    return args;
}

QString DocumentPrintJob::systemLpProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("lp"));
}

DocumentPrintJob::DocumentPrintJob(std::shared_ptr<pdf::PDFDocument> document, PrintRequest request,
                                   QString lpProgram, QObject *parent)
    : QObject(parent), m_document(std::move(document)), m_request(std::move(request)), m_lp(std::move(lpProgram))
{
    // The output file is tested first; a named printer without an lp program falls through to
    // raster.
    if (!m_request.outputFile.isEmpty())
        m_route = Route::pdfFile;
    else if (!m_request.printerName.isEmpty() && !m_lp.isEmpty())
        m_route = Route::cupsQueue;
    else
        m_route = Route::raster;
}

// Setting the flag reaches a worker still running, because it holds its own reference to the
// atomic. The painter is ended while the printer it draws on still exists.
DocumentPrintJob::~DocumentPrintJob()
{
    m_cancelled->store(true);
    if (m_painter && m_painter->isActive())
        m_painter->end();
    if (!m_spoolFile.isEmpty() && (!m_process || m_process->state() == QProcess::NotRunning))
        QFile::remove(m_spoolFile);
}

void DocumentPrintJob::start(std::unique_ptr<QPrinter> printer)
{
    m_printer = std::move(printer);
    // This can emit finished before start returns, so listeners must be connected beforehand.
    if (!m_document || m_document->isLocked()) {
        finish(QStringLiteral("The document cannot be printed."));
        return;
    }
    if (m_route == Route::raster)
        startRaster();
    else
        startPDF();
}

void DocumentPrintJob::cancel()
{
    m_cancelled->store(true);
}

void DocumentPrintJob::startPDF()
{
    emit progress(0, 1);
    QPointer<DocumentPrintJob> self(this);
    const bool toFile = m_route == Route::pdfFile;
    // The worker captures copies and shared pointers, so it can finish after the job is gone. It
    // must not dereference self, which is only checked back on the main thread.
    printPool().start([self, doc = m_document, request = m_request, toFile, cancelled = m_cancelled] {
        std::optional<QString> error;
        QString spool;
        try {
            const QByteArray bytes = printablePDF(*doc, request.fromPage, request.toPage);
            // Checked after the bytes are built, since that may take a while, and before anything
            // is written.
            if (cancelled->load()) {
                // Nothing reaches a file or CUPS.
            } else if (toFile) {
                if (const std::optional<QString> failure = files::writeFileAtomically(request.outputFile, bytes))
                    error = *failure;
            } else {
                QTemporaryFile file(QDir(QDir::tempPath()).filePath(QStringLiteral("vesklore-print-XXXXXX.pdf")));
                // The file has to outlive this scope for lp to read it; from here the job is
                // responsible for removing it.
                file.setAutoRemove(false);
                if (!file.open() || file.write(bytes) != bytes.size() || !file.flush())
                    error = file.errorString();
                // Recorded even when writing failed, so the partial file can still be removed.
                spool = file.fileName();
            }
        } catch (const std::exception &e) {
            error = messageOf(e);
        }
        // Posted to qApp rather than the job, which may be deleted at any moment on the main
        // thread. Running there, the check of self cannot race with that deletion.
        QMetaObject::invokeMethod(qApp, [self, error, spool] {
            if (!self) {
                if (!spool.isEmpty())
                    QFile::remove(spool);
                return;
            }
            self->m_spoolFile = spool;
            if (error || self->m_route == Route::pdfFile || self->wasCancelled()) {
                self->finish(error);
                return;
            }
            self->handToCups(spool);
        }, Qt::QueuedConnection);
    });
}

void DocumentPrintJob::handToCups(const QString &file)
{
    m_process = new QProcess(this);
    // Covers a process that did start; QProcess does not emit finished after FailedToStart, which
    // the errorOccurred handler deals with.
    connect(m_process, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        // CUPS has its own copy of the file in its spool now.
        QFile::remove(m_spoolFile);
        m_spoolFile.clear();
        if (status != QProcess::NormalExit || code != 0) {
            const QString why = QString::fromLocal8Bit(m_process->readAllStandardError()).trimmed();
            finish(why.isEmpty() ? QStringLiteral("The printer did not take the job.") : why);
            return;
        }
        emit progress(1, 1);
        finish(std::nullopt);
    });
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            QFile::remove(m_spoolFile);
            m_spoolFile.clear();
            finish(QStringLiteral("The print system could not be reached."));
        }
    });
    m_process->start(m_lp, lpArguments(m_request, file));
}

void DocumentPrintJob::startRaster()
{
    if (!m_printer) {
        finish(QStringLiteral("No printer was chosen."));
        return;
    }
    const int count = m_document->pageCount();
    // Zero-based and inclusive: pages 3 to 5 give m_next 2 and m_last 4. An empty document gives 0
    // and -1, so renderNext finishes at once.
    m_next = m_request.fromPage > 0 ? m_request.fromPage - 1 : 0;
    m_last = m_request.toPage > 0 ? std::min(m_request.toPage, count) - 1 : count - 1;
    m_painter = std::make_unique<QPainter>();
    if (!m_painter->begin(m_printer.get())) {
        finish(QStringLiteral("The printer could not be started."));
        return;
    }
    emit progress(0, m_last - m_next + 1);
    renderNext();
}

void DocumentPrintJob::renderNext()
{
    if (m_cancelled->load()) {
        m_printer->abort();
        finish(std::nullopt);
        return;
    }
    if (m_next > m_last) {
        // Ending the painter completes the print job, so it comes before finished is reported.
        m_painter->end();
        finish(std::nullopt);
        return;
    }
    // Advanced before the page is rendered, so in paintRendered m_next already counts this page as
    // done.
    const int index = m_next++;
    const double dpi = std::min<double>(m_printer->resolution(), kMaxRasterDPI);
    QPointer<DocumentPrintJob> self(this);
    // Only the QImage is made on the worker; painting stays on the main thread. One page is queued
    // at a time, so at most one rendered page of this job waits to be painted.
    printPool().start([self, doc = m_document, index, dpi, cancelled = m_cancelled] {
        QImage image;
        if (!cancelled->load()) {
            try {
                if (const auto page = doc->page(index))
                    image = page->renderAtDPI(dpi);
            } catch (const std::exception &) {
                image = QImage(); // a page that cannot be drawn is left out
            }
        }
        QMetaObject::invokeMethod(qApp, [self, index, image] {
            if (self)
                self->paintRendered(index, image);
        }, Qt::QueuedConnection);
    });
}

void DocumentPrintJob::paintRendered(int, const QImage &image)
{
    if (!image.isNull() && !m_cancelled->load()) {
        // The painter starts on a first sheet, so a new one is needed only after something was
        // painted. Counting painted pages rather than indexes keeps a page left out from producing
        // a blank sheet.
        if (m_painted > 0)
            m_printer->newPage();
        const QRectF sheet = m_printer->pageLayout().paintRectPixels(m_printer->resolution());
        QSizeF size = image.size();
        // Fits the page in the printable area and centres it: a 2000 by 2500 image on a 4000 by
        // 6000 area becomes 4000 by 5000, with 500 pixels above and below.
        size.scale(sheet.size(), Qt::KeepAspectRatio);
        const QRectF target((sheet.width() - size.width()) / 2, (sheet.height() - size.height()) / 2, size.width(),
                            size.height());
        m_painter->drawImage(target, image);
        ++m_painted;
    }
    // For pages 3 to 5, the first page reports 3 - 2 = 1 of 4 - 2 + 1 = 3. Pages left out count as
    // done too.
    emit progress(m_next - (m_request.fromPage > 0 ? m_request.fromPage - 1 : 0), m_last -
                  (m_request.fromPage > 0 ? m_request.fromPage - 1 : 0) + 1);
    renderNext();
}

void DocumentPrintJob::finish(const std::optional<QString> &error)
{
    // Makes finished a one-time signal, whichever path gets here first.
    if (m_finished)
        return;
    m_finished = true;
    if (error)
        logError(LogCategory::open, QStringLiteral("Printing failed: ") + *error);
    emit finished(error);
}

int printPages(pdf::PDFDocument &document, QPrinter &printer)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return 0;
    int printed = 0;
    const int count = document.pageCount();
    const int from = printer.fromPage() > 0 ? printer.fromPage() - 1 : 0;
    const int to = printer.toPage() > 0 ? std::min(printer.toPage(), count) - 1 : count - 1;
    const double dpi = std::min<double>(printer.resolution(), kMaxRasterDPI);
    for (int index = from; index <= to; ++index) {
        const auto page = document.page(index);
        if (!page)
            continue;
        QImage image;
        try {
            image = page->renderAtDPI(dpi);
        } catch (const VeskError &) {
            continue;
        }
        if (printed > 0)
            printer.newPage();
        const QRectF sheet = printer.pageLayout().paintRectPixels(printer.resolution());
        QSizeF size = image.size();
        size.scale(sheet.size(), Qt::KeepAspectRatio);
        const QRectF target((sheet.width() - size.width()) / 2, (sheet.height() - size.height()) / 2, size.width(),
                            size.height());
        painter.drawImage(target, image);
        ++printed;
    }
    painter.end();
    return printed;
}

DocumentPrintJob *printDocument(const std::shared_ptr<pdf::PDFDocument> &document, QWidget *parent)
{
    if (!document || document->isLocked())
        return nullptr;
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // Offers the full range in the dialog; the minimum of 1 keeps the range valid for an empty
    // document.
    printer->setFromTo(1, std::max(1, document->pageCount()));
    QPrintDialog dialog(printer.get(), parent);
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    auto *job = new DocumentPrintJob(document, printRequestOf(*printer), DocumentPrintJob::systemLpProgram(), parent);
    if (job->route() == DocumentPrintJob::Route::raster && parent) {
        auto *card = new ProgressOverlay(parent);
        card->setMessage(QObject::tr("Printing\u2026"));
        card->setProgress(0.0);
        card->setOnCancel([job] { job->cancel(); });
        card->setGeometry(parent->rect());
        card->show();
        card->raise();
        QObject::connect(job, &DocumentPrintJob::progress, card, [card](int done, int total) {
            // An empty document reports a total of 0, which must not be divided by.
            card->setProgress(total > 0 ? double(done) / total : 0.0);
        });
        QObject::connect(job, &DocumentPrintJob::finished, card, [card] { card->deleteLater(); });
    }
    // The job deletes itself through the event loop after finishing, so the returned pointer is
    // valid on return but must not be kept past finished.
    QObject::connect(job, &DocumentPrintJob::finished, job, [job] { job->deleteLater(); });
    job->start(std::move(printer));
    return job;
}

} // namespace vesk
