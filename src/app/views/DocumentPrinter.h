#pragma once

// Prints a PDF document. The print dialog chooses; then a print job does
// the work off the main thread, by one of three routes:
// - to a PDF file (the dialog's "Print to File"): the document's own PDF,
//   its chosen pages only, written on a worker;
// - to a CUPS queue: the same PDF handed to CUPS with `lp` (CUPS takes PDF
//   jobs and converts them for the printer itself), so text stays text and
//   the job is the size of the PDF, not of page images;
// - otherwise (no `lp`, a printer Qt drives itself): each page rendered on
//   a worker at the printer's resolution (at most 300 DPI) and painted on
//   the sheet, one page at a time, with progress and Cancel.
// The window keeps answering throughout. Main thread for the job object;
// its workers touch only the document (through its own lock) and files.

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QPainter;
class QPrinter;
class QProcess;
class QWidget;

namespace vesk {

namespace pdf {
class PDFDocument;
}

// What the print dialog chose, as the job needs it.
struct PrintRequest
{
    QString printerName;  // the CUPS queue; empty without one
    QString outputFile;   // a PDF file to print to; empty for a printer
    int fromPage = 0;     // one-based, both ends included; 0: every page
    int toPage = 0;
    int copies = 1;
    bool duplex = false;  // both sides, bound on the long edge
    QString title;        // the job's name in the queue
    bool operator==(const PrintRequest &) const = default;
};

[[nodiscard]] PrintRequest printRequestOf(const QPrinter &printer);

// The PDF of the pages a request prints: the document's own bytes for every
// page, else those pages copied into a new document (marks included).
// Blocks; any thread. Throws PDFError.
[[nodiscard]] QByteArray printablePDF(pdf::PDFDocument &document, int fromPage, int toPage);

// `lp`'s arguments for a request and the job's file.
[[nodiscard]] QStringList lpArguments(const PrintRequest &request, const QString &file);

class DocumentPrintJob final : public QObject
{
    Q_OBJECT
public:
    enum class Route { pdfFile, cupsQueue, raster };

    // `lpProgram`: the `lp` to hand CUPS jobs to; empty: none on this
    // machine, so printers take the raster route.
    DocumentPrintJob(std::shared_ptr<pdf::PDFDocument> document, PrintRequest request, QString lpProgram,
                     QObject *parent = nullptr);
    ~DocumentPrintJob() override;

    [[nodiscard]] Route route() const { return m_route; }
    // Starts the job; returns at once. The raster route paints on
    // `printer`, which the job keeps until it is done.
    void start(std::unique_ptr<QPrinter> printer = nullptr);
    // Stops a raster job after the page being painted (no more sheets);
    // the other routes end before their file reaches its place or CUPS.
    void cancel();
    [[nodiscard]] bool isFinished() const { return m_finished; }

    // The `lp` on the PATH, or empty.
    [[nodiscard]] static QString systemLpProgram();

signals:
    // Pages done of the total (raster route; the others report 0 and 1).
    void progress(int done, int total);
    // Once: none on success, "cancelled" state through wasCancelled, or the
    // reason the job failed.
    void finished(const std::optional<QString> &error);

public:
    [[nodiscard]] bool wasCancelled() const { return m_cancelled->load(); }

private:
    void startPDF();
    void handToCups(const QString &file);
    void startRaster();
    void renderNext();
    void paintRendered(int page, const QImage &image);
    void finish(const std::optional<QString> &error);

    std::shared_ptr<pdf::PDFDocument> m_document;
    PrintRequest m_request;
    QString m_lp;
    Route m_route = Route::raster;
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<QPainter> m_painter;
    QProcess *m_process = nullptr;
    QString m_spoolFile;
    std::shared_ptr<std::atomic<bool>> m_cancelled = std::make_shared<std::atomic<bool>>(false);
    int m_next = 0;
    int m_last = -1;
    int m_painted = 0;
    bool m_finished = false;
};

// Shows the print dialog and starts the job, with a progress card over
// `parent` for the raster route; nothing without a document. Returns the
// job (owned by `parent`), or none when the dialog was cancelled.
DocumentPrintJob *printDocument(const std::shared_ptr<pdf::PDFDocument> &document, QWidget *parent);
// Prints to an already set-up printer, rendering each page on the calling
// thread (tests print to a PDF file); the number of pages printed.
int printPages(pdf::PDFDocument &document, QPrinter &printer);

} // namespace vesk
