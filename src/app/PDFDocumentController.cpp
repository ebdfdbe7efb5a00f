/*
 * Keeps track of the open PDF documents through guarded pointers and turns a requested path into a
 * selected tab or an opened document. A request first compares absolute paths with the documents
 * already open. On a miss, the application state opens the file; without one, the controller reads
 * it itself, then registers it and notes it as recent. The recent list has no copy in memory: each
 * call reads it from the preferences, and a change writes it back whole.
 */
#include "app/PDFDocumentController.h"

#include "app/AppState.h"
#include "library/support/Preferences.h"
#include "library/support/VeskloreError.h"
#include "viewer/VeskloreDocument.h"

#include <QFileInfo>
#include <QMimeDatabase>

namespace vesk {

namespace {

// The guarded pointer clears itself when its controller is destroyed, so shared() then gives null
// instead of a dangling pointer, and the next controller made takes the free slot.
QPointer<PDFDocumentController> &sharedControllerSlot()
{
    static QPointer<PDFDocumentController> controller;
    return controller;
}

// A relative path is resolved against the current working folder. Symbolic links are not followed,
// so a link and its target count as two different files.
QString absolutePath(const QString &path) { return QFileInfo(path).absoluteFilePath(); }

} // namespace

PDFDocumentController::PDFDocumentController(QObject *parent) : QObject(parent)
{
    if (!sharedControllerSlot())
        sharedControllerSlot() = this;
}

PDFDocumentController::~PDFDocumentController() = default;

PDFDocumentController *PDFDocumentController::shared() { return sharedControllerSlot().data(); }

void PDFDocumentController::setAppState(AppState *state) { m_appState = state; }
AppState *PDFDocumentController::appState() const { return m_appState.data(); }

QString PDFDocumentController::defaultType() { return VeskloreDocument::pdfTypeIdentifier; }

QStringList PDFDocumentController::documentClassNames() { return {QStringLiteral("VeskloreDocument")}; }

QString PDFDocumentController::typeForContentsOfFile(const QString &path)
{
    // The name is tested before the disk, so a missing "Report.PDF" still gets the PDF type and
    // does not throw.
    if (QFileInfo(path).suffix().toLower() == QLatin1String("pdf"))
        return VeskloreDocument::pdfTypeIdentifier;
    // A folder fails this test as well and throws like a missing file.
    if (!QFileInfo(path).isFile())
        throw VeskloreError::fileNotFound(path);
    return QMimeDatabase().mimeTypeForFile(path).name();
}

QList<VeskloreDocument *> PDFDocumentController::documents() const
{
    // A document destroyed without closing leaves a null entry in the list; it is skipped here and
    // swept out by the next removeDocument().
    QList<VeskloreDocument *> alive;
    for (const QPointer<VeskloreDocument> &document : m_documents)
        if (document)
            alive.append(document.data());
    return alive;
}

void PDFDocumentController::addDocument(VeskloreDocument *document)
{
    // The duplicate test also keeps a document from being connected a second time.
    if (!document || documents().contains(document))
        return;
    m_documents.append(document);
    connect(document, &VeskloreDocument::closed, this, [this, document] { removeDocument(document); });
}

void PDFDocumentController::removeDocument(VeskloreDocument *document)
{
    // Entries whose document is already gone are dropped along with the one asked for.
    m_documents.removeIf([document](const QPointer<VeskloreDocument> &held) { return !held || held == document; });
}

void PDFDocumentController::openDocument(const QString &path,
                                         const std::function<void(const DocumentOpenResult &)> &completion)
{
    DocumentOpenResult result;
    // The guarded pointer also reads as null once the application state has been destroyed, so
    // later requests take the path without tabs.
    if (!m_appState) {
        result = openWithoutAppState(path);
    } else {
        const QString wanted = absolutePath(path);
        VeskloreDocument *open = nullptr;
        // Both sides are made absolute: with /home/u as the working folder, "a.pdf" matches an
        // open "/home/u/a.pdf". A document without a file path matches nothing.
        for (VeskloreDocument *document : documents()) {
            if (document->filePath() && absolutePath(*document->filePath()) == wanted) {
                open = document;
                break;
            }
        }
        if (open) {
            // The tab that holds that very document; a document no tab
            // holds selects nothing.
            DocumentTab *holder = nullptr;
            for (DocumentTab *tab : m_appState->openTabs())
                if (tab->pdfDocument() == open)
                    holder = tab;
            m_appState->selectTab(holder ? holder->id() : QUuid::createUuid());
            result.document = open;
            result.tab = holder;
        } else {
            std::optional<QString> failure;
            // A tab for another kind of file leaves the document null without being an error; only
            // a missing tab is a failure, and it gets a general read error when no text was given.
            result.tab = m_appState->openDocument(path, &failure);
            result.document = result.tab ? result.tab->pdfDocument() : nullptr;
            if (!result.tab)
                result.error = failure.value_or(VeskloreError::fileReadFailed(path).userMessage());
        }
    }
    // Runs before openDocument() returns. The default argument is an empty function, and calling
    // that would throw.
    if (completion)
        completion(result);
}

DocumentOpenResult PDFDocumentController::openWithoutAppState(const QString &path)
{
    DocumentOpenResult result;
    const QString wanted = absolutePath(path);
    for (VeskloreDocument *document : documents()) {
        if (document->filePath() && absolutePath(*document->filePath()) == wanted) {
            result.document = document;
            result.documentWasAlreadyOpen = true;
            return result;
        }
    }
    // Registered only after the read succeeds, so a file that cannot be read never shows up in
    // documents() or the recent list.
    auto *document = new VeskloreDocument(this);
    try {
        document->readFromFile(wanted);
    } catch (const VeskError &error) {
        delete document;
        result.error = error.userMessage();
        return result;
    }
    addDocument(document);
    noteNewRecentDocument(wanted);
    result.document = document;
    return result;
}

QStringList PDFDocumentController::recentDocuments()
{
    QStringList recent;
    // Cleans what is stored: "/a", "", "/a", "/b" reads as "/a", "/b", the first of two equal
    // entries keeping its place.
    for (const QString &path : Preferences::shared().stringListValue(recentDocumentsKey)) {
        if (!path.isEmpty() && !recent.contains(path))
            recent.append(path);
        if (recent.size() == maxRecentDocuments)
            break;
    }
    return recent;
}

void PDFDocumentController::noteNewRecentDocument(const QString &path)
{
    if (path.isEmpty())
        return;
    const QString entry = absolutePath(path);
    // With /a, /b, /c stored, noting /c gives /c, /a, /b. An eleventh file pushes out the oldest.
    QStringList recent = recentDocuments();
    recent.removeAll(entry);
    recent.prepend(entry);
    while (recent.size() > maxRecentDocuments)
        recent.removeLast();
    // Reopening the latest file changes nothing: the settings file is not
    // written again (its write holds the settings against readers).
    if (Preferences::shared().value(recentDocumentsKey).toStringList() == recent)
        return;
    Preferences::shared().setValue(recentDocumentsKey, recent);
}

void PDFDocumentController::clearRecentDocuments() { Preferences::shared().remove(recentDocumentsKey); }

} // namespace vesk
