/*
 * Runs the main-thread side of a local HTTP endpoint that answers questions about the library and
 * files clipped items into it. A separate thread owns the listener and sockets; it and the pool
 * jobs get back here by posting through m_gate, and answers return through the connection's own
 * gate, addressed by id. start() must come before any connection can arrive, and the destructor
 * takes threads, jobs and queued steps down in a fixed order. The library handlers read and change
 * the store directly, while the DOI lookup for a clip runs on the pool and only its finished
 * record is posted back to be saved.
 */
#include "clipper/VeskServer.h"

#include "browser/TagNode.h"
#include "citations/CrossRefClient.h"
#include "citations/ReferenceService.h"
#include "clipper/ClipperConnections.h"
#include "clipper/protocol/ClipperProtocol.h"
#include "import/ImportService.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/model/LibraryItem.h"
#include "library/model/PDFCollection.h"
#include "library/store/LibraryStore.h"
#include "library/support/LogCategory.h"
#include "library/support/VeskloreError.h"
#include "platform/core/FutureWatch.h"

#include <QCoro/QCoroTask>

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QThread>

namespace vesk {

using clipper::ClipConnection;
using clipper::ClipperConnections;
using clipper::Gate;

// Nothing runs yet: the thread and the connections object are created by the first start(). The
// gate exists from here on, so that start() and saveClipMetadata() can hand out shared copies that
// outlive this object.
VeskServer::VeskServer(ImportService &importService, quint16 port, qint64 maxPayload, VeskServerLimits limits,
                       QObject *parent)
    : QObject(parent), m_importService(importService), m_port(port), m_maxPayload(maxPayload), m_limits(limits),
      m_gate(std::make_shared<Gate<VeskServer>>(this))
{
}

VeskServer::~VeskServer()
{
    // Closed first, so that whatever the server thread or a pool job still posts is dropped
    // instead of reaching an object being torn down. Calls already queued are dropped with their
    // target.
    m_gate->close();
    if (m_connections) {
        ClipperConnections *connections = m_connections;
        m_connections = nullptr;
        // Its sockets belong to the server thread: they go there.
        QMetaObject::invokeMethod(connections, [connections] { delete connections; }, Qt::BlockingQueuedConnection);
    }
    // Comes after the blocking delete above, which needs the thread's event loop still running;
    // once quit() has taken effect that call would wait forever. The thread has no parent, so it
    // is deleted by hand after wait().
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
        delete m_thread;
    }
    // Jobs hold their own copy of the gate, so one that finishes now simply finds it closed. A DOI
    // lookup still under way is waited for here.
    m_jobs.waitForDone();
    m_steps.clear(); // their temporary files go with them
}

void VeskServer::start()
{
    // A second call while listening changes nothing. After a failed listen or a stop() the flag is
    // false, and the call goes on to listen again.
    if (m_listening)
        return;
    // Created once and kept until destruction, so a restart reuses the same thread and connections
    // object. The object has no parent, which moveToThread() requires, and it is moved before the
    // thread starts.
    if (!m_thread) {
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("clipper"));
        m_connections = new ClipperConnections(m_gate, &m_jobs, m_maxPayload, m_limits);
        m_connections->moveToThread(m_thread);
        m_thread->start();
    }
    // The lambda writes to this local by reference from the server thread. That works because the
    // blocking call does not return before the lambda has run; with a plain queued call the
    // reference would dangle. For the same reason start() must not be called on the server thread,
    // where it would wait for itself.
    std::variant<quint16, QString> result;
    ClipperConnections *connections = m_connections;
    QMetaObject::invokeMethod(
        connections, [&result, connections, port = m_port] { result = connections->listen(port); },
        Qt::BlockingQueuedConnection);
    // On failure m_listening stays false while the thread and connections object remain, so a
    // later start() only repeats the listen step.
    if (const QString *error = std::get_if<QString>(&result)) {
        logError(LogCategory::server, QStringLiteral("Failed to create listener: ") + *error);
        return;
    }
    m_boundPort = std::get<quint16>(result);
    m_listening = true;
    logInfo(LogCategory::server, QStringLiteral("Listening on 127.0.0.1:") + QString::number(m_boundPort));
}

void VeskServer::stop()
{
    // Only the listener is told to stop; the thread and the connections object stay for the next
    // start(). Without a running listener there is nothing to call, and just the flag and the log
    // line follow.
    if (m_connections && m_listening) {
        ClipperConnections *connections = m_connections;
        QMetaObject::invokeMethod(connections, [connections] { connections->stopListening(); },
                                  Qt::BlockingQueuedConnection);
    }
    m_listening = false;
    logInfo(LogCategory::server, QStringLiteral("Stopped"));
}

void VeskServer::sendResponse(const ClipConnection &connection, int status, const QString &body)
{
    sendResponse(connection, status, body.toUtf8());
}

// May be called from any thread, since the gate locks and queues the work. The bytes are built on
// the calling thread, and only the id travels with them: the connection is looked up on its own
// thread, where it may be gone by then.
void VeskServer::sendResponse(const ClipConnection &connection, int status, const QByteArray &utf8Body)
{
    // A default-constructed ClipConnection has no gate, so a step run without a client behind it
    // can pass one and its answer is discarded.
    if (!connection.gate)
        return;
    QByteArray bytes = clipper::responseBytes(status, utf8Body);
    const quint64 id = connection.id;
    connection.gate->post([id, bytes = std::move(bytes)](ClipperConnections &connections) { connections.reply(id, bytes); });
}

void VeskServer::sendClipResult(const std::optional<VeskloreError> &error, const ClipConnection &connection)
{
    if (!error) {
        sendResponse(connection, 200, QStringLiteral("{\"status\":\"ok\"}"));
        return;
    }
    sendResponse(connection, 500, clipper::errorBody(error->userMessage(), true));
}

QString VeskServer::sanitizeFilename(const QString &text)
{
    return clipper::sanitizeFilename(text);
}

// Runs steps strictly one after another in arrival order. If step A lets the event loop run and B
// arrives, the nested call only queues B and returns; the outer loop starts B once A has returned.
// A caller therefore can't take this method's return as a sign that its step has run.
void VeskServer::runLibraryStep(std::function<void()> step)
{
    m_steps.push_back(std::move(step));
    // A step waiting inside the import service lets queued calls in; a
    // clip arriving then runs after it, never in the middle of it.
    if (m_runningStep)
        return;
    m_runningStep = true;
    while (!m_steps.empty()) {
        // Moved out and removed before it runs, so the queue holds only waiting steps and a nested
        // push_back can't disturb the one being executed.
        std::function<void()> next = std::move(m_steps.front());
        m_steps.pop_front();
        next();
    }
    m_runningStep = false;
}

// --- Collections and tags ------------------------------------------------------------

namespace {

QByteArray compactJSON(const QJsonArray &array)
{
    QByteArray bytes = QJsonDocument(array).toJson(QJsonDocument::Compact);
    return bytes.isEmpty() ? QByteArray("[]") : bytes;
}

} // namespace

// Recurses through subcollections, so the JSON nests as deep as the collections do. The children
// key appears only when there are some: A containing B gives A a children array with B in it, and
// B has no such key.
QJsonArray VeskServer::collectionNodes(const QList<PDFCollection> &collections)
{
    QJsonArray array;
    for (const PDFCollection &collection : collections) {
        QJsonObject object{{QStringLiteral("id"), CatalogDatabase::uuidText(collection.id)},
                           {QStringLiteral("name"), collection.name},
                           {QStringLiteral("icon"), collection.icon}};
        if (!collection.subcollections.isEmpty())
            object.insert(QStringLiteral("children"), collectionNodes(collection.subcollections));
        array.append(object);
    }
    return array;
}

QJsonObject VeskServer::tagNodeObject(const TagNode &node)
{
    QJsonObject object{{QStringLiteral("id"), CatalogDatabase::uuidText(node.id)},
                       {QStringLiteral("name"), node.name},
                       {QStringLiteral("fullPath"), node.fullPath},
                       {QStringLiteral("count"), node.option ? node.count : 0}};
    if (!node.children.empty())
        object.insert(QStringLiteral("children"), tagNodes(node.children));
    if (node.option) {
        object.insert(QStringLiteral("isTag"), true);
        object.insert(QStringLiteral("colorHex"), node.option->colorHex);
    }
    return object;
}

QJsonArray VeskServer::tagNodes(const std::vector<TagNode> &nodes)
{
    QJsonArray array;
    for (const TagNode &node : nodes)
        array.append(tagNodeObject(node));
    return array;
}

void VeskServer::handleCollections(const ClipConnection &connection)
{
    // Collections with a parent are skipped here because collectionNodes() reaches children
    // through subcollections; listing them too would show them a second time at the top level.
    QList<PDFCollection> top;
    for (const PDFCollection &collection : m_importService.store().collections())
        if (!collection.parentId)
            top.append(collection);
    sendResponse(connection, 200, compactJSON(collectionNodes(top)));
}

void VeskServer::handleTags(const ClipConnection &connection)
{
    // Counting every tag reads the whole library: the main thread answers
    // from counts it holds, or leaves the count to the catalogue's worker.
    const auto reply = [connection](const QList<LibraryStore::TagCount> &counts) {
        QList<std::pair<PropertyOption, qint64>> options;
        for (const LibraryStore::TagCount &tag : counts)
            options.append({tag.option, tag.count});
        sendResponse(connection, 200, compactJSON(tagNodes(TagNode::buildTree(options))));
    };
    LibraryStore &store = m_importService.store();
    // An empty optional means that no counts are held at the moment, which differs from a held but
    // empty list: the latter is answered at once with an empty array.
    if (const std::optional<QList<LibraryStore::TagCount>> held = store.heldTagOptionsWithCounts()) {
        reply(*held);
        return;
    }
    // The answer comes after this handler has returned. The callback holds its own copy of the
    // connection, so it doesn't depend on the parameter still being there.
    store.countTagOptionsLater(this, reply);
}

void VeskServer::handleSelectedCollection(const ClipConnection &connection)
{
    const std::optional<QUuid> &selected = m_importService.store().selectedCollectionId();
    // The JSON is put together by hand, which works because a UUID's text has no characters that
    // need escaping. With nothing selected the id is null, not absent.
    sendResponse(connection, 200,
                 selected ? QStringLiteral("{\"id\":\"") + CatalogDatabase::uuidText(*selected) + QStringLiteral("\"}")
                          : QStringLiteral("{\"id\":null}"));
}

// --- Collection and tags of a clip -------------------------------------------------------

void VeskServer::assignCollection(const LibraryItem &item, const std::optional<QString> &collectionId)
{
    // The collection is optional for a clip. An id that matches nothing is only logged at the end,
    // and the item stays in the library without it.
    if (!collectionId)
        return;
    LibraryStore &store = m_importService.store();
    for (const PDFCollection &collection : store.collections()) {
        // Compared as text in the form uuidText() gives, the same form handleCollections() sends
        // out, so an id returned unchanged matches.
        if (CatalogDatabase::uuidText(collection.id) == *collectionId) {
            // The store's own copy knows the item's memberships now.
            store.addItem(store.item(item.id).value_or(item), collection.id);
            return;
        }
    }
    logError(LogCategory::server, QStringLiteral("Collection not found: ") + *collectionId);
}

void VeskServer::assignTagOptions(const LibraryItem &item, const std::optional<QStringList> &optionIds)
{
    if (!optionIds || optionIds->isEmpty())
        return;
    LibraryStore &store = m_importService.store();
    const std::optional<PropertyDefinition> tags = store.tagsProperty();
    if (!tags) {
        logError(LogCategory::server, QStringLiteral("Tags property not found"));
        return;
    }
    // Each id stands alone: with one unknown id among three, that one is logged and the other two
    // are still set. The options searched belong to the local copy of the property, so changes
    // made to the store in the loop don't disturb the iterators.
    for (const QString &id : *optionIds) {
        const auto option = std::find_if(tags->options.begin(), tags->options.end(), [&](const PropertyOption &o) {
            return CatalogDatabase::uuidText(o.id) == id;
        });
        if (option == tags->options.end()) {
            logError(LogCategory::server, QStringLiteral("Tag option not found: ") + id);
            continue;
        }
        store.setItemSelectValue(item.id, *tags, option->id);
    }
}

void VeskServer::assignNewTags(const LibraryItem &item, const std::optional<QStringList> &names)
{
    if (!names || names->isEmpty())
        return;
    LibraryStore &store = m_importService.store();
    const std::optional<PropertyDefinition> tags = store.tagsProperty();
    if (!tags) {
        logError(LogCategory::server, QStringLiteral("Tags property not found"));
        return;
    }
    // Read once: a name given twice that matched nothing makes two tags.
    const QList<PropertyOption> existing = tags->options;
    for (const QString &name : *names) {
        // Names are trimmed before matching and creating, so " physics " and "physics" count as
        // the same name, and one made only of spaces is skipped.
        const QString trimmed = clipper::trimSpaces(name);
        if (trimmed.isEmpty())
            continue;
        // Case is ignored, so "Physics" reuses an existing "physics" tag, which keeps its own
        // spelling and colour.
        const auto match = std::find_if(existing.begin(), existing.end(), [&](const PropertyOption &o) {
            return o.name.compare(trimmed, Qt::CaseInsensitive) == 0;
        });
        if (match != existing.end()) {
            store.setItemSelectValue(item.id, *tags, match->id);
            continue;
        }
        // Unsigned, so no hash is too negative to have an absolute value.
        const size_t hash = qHash(trimmed);
        // The remainder is 0 to 9, so the palette must keep at least ten entries; a hash of 1237,
        // for example, picks entry 7.
        const QString color = QString::fromLatin1(tagColorPalette[hash % 10]);
        const std::optional<PropertyOption> made = store.addPropertyOption(tags->id, trimmed, color);
        if (!made) {
            logError(LogCategory::server, QStringLiteral("Failed to create tag: ") + trimmed);
            continue;
        }
        store.setItemSelectValue(item.id, *tags, made->id);
    }
}

// --- Reference metadata of an HTML clip --------------------------------------------------

CSLItem VeskServer::referenceFromBiblio(const BiblioPayload &biblio, const LibraryItem &item)
{
    // The title is taken from the saved item, not from the payload, and a clip that names no type
    // is recorded as a web page.
    CSLItem reference(biblio.cslType.value_or(QStringLiteral("webpage")));
    reference.setField(item.title, CSLFieldKey::title);
    reference.setField(biblio.doi, CSLFieldKey::DOI);
    reference.setField(biblio.issn, CSLFieldKey::ISSN);
    reference.setField(biblio.isbn, CSLFieldKey::ISBN);
    reference.setField(biblio.journal, CSLFieldKey::containerTitle);
    reference.setField(biblio.volume, CSLFieldKey::volume);
    reference.setField(biblio.issue, CSLFieldKey::issue);
    reference.setField(biblio.pages, CSLFieldKey::page);
    reference.setField(biblio.publisher, CSLFieldKey::publisher);
    if (const Attachment *primary = item.primaryAttachment(); primary && primary->sourceURL)
        reference.setField(primary->sourceURL->toString(QUrl::FullyEncoded), CSLFieldKey::URL);
    if (biblio.year) {
        CSLDate issued;
        // A list of dates, each a list of parts: the year 2021 becomes [[2021]], with no month or
        // day. Without a year the issued date is left unset.
        issued.dateParts = QList<QList<qint64>>{{*biblio.year}};
        reference.issued = issued;
    }
    // An empty author list is treated like a missing one, so no author role is set. Otherwise the
    // names keep the payload's order.
    if (biblio.authors && !biblio.authors->isEmpty()) {
        QList<CSLName> names;
        for (const BiblioAuthor &author : *biblio.authors) {
            CSLName name;
            name.family = author.family;
            name.given = author.given;
            names.append(name);
        }
        reference.setCreators(names, CSLCreatorRole::author);
    }
    return reference;
}

namespace {

// The lookup's outcome in a type the waiting loop can hold.
QCoro::Task<std::optional<Result<CSLItem, CrossRefError>>> lookupOnce(const CrossRefClient &client, QString doi)
{
    // The DOI is taken by value and so lives in the coroutine's own frame, but the client is a
    // reference: the caller must keep it alive until the task has finished, as the job below does
    // by waiting in the same scope.
    auto task = client.lookup(std::move(doi));
    co_return co_await task;
}

} // namespace

// Passes through three stages: settings are read here, the lookup blocks a pool thread, and the
// save is posted back through the gate. The job captures copies and the gate but not this, so it
// can't touch the server directly. If the server is gone by then, the record is dropped and
// clipMetadataFinished is not emitted.
void VeskServer::saveClipMetadata(const BiblioPayload &biblio, const LibraryItem &item, const QString &itemId)
{
    const CrossRefSettings settings = m_importService.crossRefSettings();
    std::shared_ptr<Gate<VeskServer>> gate = m_gate;
    m_jobs.start([biblio, item, itemId, settings, gate] {
        std::optional<CSLItem> reference;
        // Without a DOI there is nothing to look up, and the job goes straight to the payload's
        // own fields.
        if (biblio.doi && !biblio.doi->isEmpty()) {
            // The lookup's own manager and event loop, on this pool thread.
            // The lookup answers as a value: nothing is thrown through the
            // waiting loop.
            QNetworkAccessManager network;
            // Declared after the manager it points to, so it is destroyed first.
            const CrossRefClient client(&network, settings);
            try {
                auto lookup = lookupOnce(client, *biblio.doi);
                const std::optional<Result<CSLItem, CrossRefError>> found = QCoro::waitFor(lookup);
                if (found && found->ok())
                    reference = found->value();
                else if (found)
                    logError(LogCategory::server, QStringLiteral("CrossRef lookup failed for DOI ") + *biblio.doi
                                                      + QStringLiteral(": ") + found->error().description());
            } catch (const std::exception &error) {
                logError(LogCategory::server, QStringLiteral("CrossRef lookup failed for DOI ") + *biblio.doi
                                                  + QStringLiteral(": ") + QString::fromUtf8(error.what()));
            }
        }
        // Reached with no record when there was no DOI, the lookup returned an error or something
        // was thrown; a failed lookup thus never costs the clip its metadata. A found record is
        // used whole, without merging in the payload's fields.
        if (!reference)
            reference = referenceFromBiblio(biblio, item);
        // Saved through the import's own queue, so the page's meta tags,
        // read by the import and saved a moment later, never replace it.
        gate->post([itemId, record = *reference](VeskServer &server) {
            // Runs on the server's own thread again, where the import service may be used. The
            // future yields an empty optional on success and the error text on failure.
            QFuture<std::optional<QString>> saving = server.m_importService.saveSourceReference(record, itemId);
            whenFinished(saving, &server, [&server, itemId](const std::optional<QString> &failure) {
                if (failure)
                    logError(LogCategory::server, QStringLiteral("Failed to save scholarly metadata: ") + *failure);
                else
                    server.m_importService.store().invalidateItem(QUuid::fromString(itemId));
                // Emitted after failure as well, with false as the second argument, so a listener
                // hears the end of the save either way. On success the item has already been
                // invalidated in the store by then.
                emit server.clipMetadataFinished(itemId, !failure);
            });
        });
    });
}

} // namespace vesk
