#pragma once

// The application's document controller: it types PDF files by their
// extension, keeps the open PDF documents and the recent-documents list,
// and routes every outside request to open a file (the command line, a
// later launch's hand-off, the recent-documents menu) into the
// application's tabs: a PDF already open brings its tab to the front, any
// other file is opened through the application state.
//
// The first controller made is the shared one (the delegate makes it
// before the application state); the application state registers the PDF
// documents it opens with it. Without an application state the controller
// opens PDF documents on its own, keeping them itself.
//
// Recent documents: absolute paths, newest first, at most 10, under the
// setting "recentDocuments" (a value of another type reads as none).
//
// Main thread.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vesk {

class AppState;
class DocumentTab;
class VeskloreDocument;

// How an open request ended: the PDF document opened or brought to the
// front (none for another kind of document or after a failure), its tab,
// and the failure's text.
struct DocumentOpenResult
{
    VeskloreDocument *document = nullptr;
    DocumentTab *tab = nullptr;
    bool documentWasAlreadyOpen = false;
    std::optional<QString> error;
};

class PDFDocumentController final : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxRecentDocuments = 10;
    static inline const QString recentDocumentsKey = QStringLiteral("recentDocuments");

    explicit PDFDocumentController(QObject *parent = nullptr);
    ~PDFDocumentController() override;

    // The first controller made while it lives; none before.
    [[nodiscard]] static PDFDocumentController *shared();

    void setAppState(AppState *state);
    [[nodiscard]] AppState *appState() const;

    // The type names of the one document class.
    [[nodiscard]] static QString defaultType();
    [[nodiscard]] static QStringList documentClassNames();
    // The PDF type for a ".pdf" name in any letter case; otherwise the
    // file's type by its content. Throws VeskloreError fileNotFound when
    // the file does not exist and its name does not say PDF.
    [[nodiscard]] static QString typeForContentsOfFile(const QString &path);

    // Opens a file (see above) and calls `completion` once, at the end,
    // with what was opened or selected; an open that failed reports its
    // error (the application state has shown its alert already).
    void openDocument(const QString &path, const std::function<void(const DocumentOpenResult &)> &completion = {});

    // The open PDF documents, in the order they were added.
    [[nodiscard]] QList<VeskloreDocument *> documents() const;
    // Keeps a document until it closes or is destroyed; adding it twice
    // keeps it once.
    void addDocument(VeskloreDocument *document);
    void removeDocument(VeskloreDocument *document);

    [[nodiscard]] static QStringList recentDocuments();
    // Puts the file first (an earlier entry of it moves), keeping ten.
    static void noteNewRecentDocument(const QString &path);
    static void clearRecentDocuments();

private:
    DocumentOpenResult openWithoutAppState(const QString &path);

    QPointer<AppState> m_appState;
    QList<QPointer<VeskloreDocument>> m_documents;
};

} // namespace vesk
