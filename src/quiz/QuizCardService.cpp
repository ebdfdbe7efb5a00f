/*
 * Reads and writes quiz cards in the catalog database, records reviews, and copies occlusion
 * images into a folder per card. Methods that take a db::Database run inside the caller's access,
 * while fetchDueCards(), newCardsReviewedSince(), recordReview() and setSuspended() go through the
 * queue themselves. Rows become cards through QuizCard::fromRecord() with the service's clock.
 * recordReview() is the central path: it schedules first, then stores the card, the log entry and
 * a possible suspension in one transaction and returns the card as read back.
 */
#include "quiz/QuizCardService.h"

#include "library/catalog/CatalogDatabase.h"
#include "library/catalog/CatalogRecords.h"
#include "platform/db/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QSaveFile>

namespace vesk {

namespace {

// Ends in WHERE, so a condition must follow directly. Both constants are joined with further
// conditions by AND alone; an OR added to either would need parentheses.
const QString selectCards = QStringLiteral("SELECT * FROM quiz_cards WHERE ");
const QString activeOnly = QStringLiteral("is_suspended = 0 AND is_pending = 0");

QString errorText(QuizCardServiceError::Code code)
{
    switch (code) {
    case QuizCardServiceError::Code::cardNotFound: return QStringLiteral("Card not found");
    case QuizCardServiceError::Code::schedulingFailed: return QStringLiteral("FSRS scheduling failed");
    }
    return {};
}

} // namespace

QuizCardServiceError::QuizCardServiceError(Code code)
    : VeskError(errorText(code)), m_code(code)
{
}

QString QuizCardServiceError::description() const
{
    // The message goes in last, so a percent sign in it is not taken for a placeholder.
    return QStringLiteral("Error Domain=%1 Code=%2 \"%3\"").arg(domain).arg(int(m_code)).arg(userMessage());
}

// The path names the file or folder the failed step was about: the source for an unsuitable or
// unreadable image, the destination or its folder for a failed copy.
QuizImageError::QuizImageError(QString message, QString path)
    : VeskError(std::move(message)), m_path(std::move(path))
{
}

QuizCardService::QuizCardService(CatalogDatabase &database)
    : QuizCardService(database, Options())
{
}

QuizCardService::QuizCardService(CatalogDatabase &database, Options options)
    : m_database(&database), m_options(std::move(options))
{
    // Filled in once here, so the methods below call the clock without testing it. The settings
    // function may stay empty and is tested where it is used.
    if (!m_options.clock)
        m_options.clock = systemQuizClock();
}

QList<QuizCard> QuizCardService::toCards(const std::vector<QuizCardRecord> &records) const
{
    QList<QuizCard> cards;
    cards.reserve(qsizetype(records.size()));
    for (const QuizCardRecord &record : records)
        cards.append(QuizCard::fromRecord(record, m_options.clock));
    return cards;
}

// Shared by the item and collection queries, so both leave out suspended and pending cards and
// sort the earliest due first.
QList<QuizCard> QuizCardService::fetchActiveCards(db::Database &db, Owner owner, const QString &id) const
{
    // The column comes from this fixed choice, never from a caller's text.
    const QString column = owner == Owner::item ? QuizCardRecord::Columns::itemId
                                                : QuizCardRecord::Columns::collectionId;
    return toCards(db.fetchAll<QuizCardRecord>(
        selectCards + activeOnly + QStringLiteral(" AND ") + column + QStringLiteral(" = ? ORDER BY due_at ASC"),
        {id}));
}

QList<QuizCard> QuizCardService::fetchCards(db::Database &db, const QString &itemId) const
{
    return fetchActiveCards(db, Owner::item, itemId);
}

QList<QuizCard> QuizCardService::fetchCollectionCards(db::Database &db, const QString &collectionId) const
{
    return fetchActiveCards(db, Owner::collection, collectionId);
}

QList<QuizCard> QuizCardService::fetchCardsForItems(db::Database &db, const QStringList &itemIds) const
{
    // With no ids nothing can match, so the query is skipped.
    if (itemIds.isEmpty())
        return {};
    // One bound JSON array instead of one placeholder per id: no limit on
    // the number of ids, and nothing of them reaches the SQL text.
    const QString ids = QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(itemIds)).toJson(QJsonDocument::Compact));
    // IN tests membership, so an id listed twice does not return its cards twice, and an unknown
    // id simply matches nothing.
    return toCards(db.fetchAll<QuizCardRecord>(
        selectCards + activeOnly
            + QStringLiteral(" AND item_id IN (SELECT value FROM json_each(?)) ORDER BY due_at ASC"),
        {ids}));
}

// Finds suspended and pending cards too. recordReview() depends on that: with the active-only
// filter it would not find a card it has just suspended, and the exception would undo the review.
QuizCard QuizCardService::fetchCard(db::Database &db, const QUuid &cardId) const
{
    const auto record = db.fetchOne<QuizCardRecord>(selectCards + QStringLiteral("id = ? LIMIT 1"),
                                                    {CatalogDatabase::uuidText(cardId)});
    if (!record)
        throw QuizCardServiceError(QuizCardServiceError::Code::cardNotFound);
    return QuizCard::fromRecord(*record, m_options.clock);
}

// An item can be in several collections; the earliest membership wins. The result is empty when it
// is in none.
std::optional<QString> QuizCardService::firstCollectionId(db::Database &db, const QString &itemId) const
{
    const auto value = db.fetchScalar(QStringLiteral("    SELECT collection_id FROM collection_items\n"
                                                     "    WHERE item_id = ?\n"
                                                     "    ORDER BY created_at ASC LIMIT 1"),
                                      {itemId});
    if (!value)
        return std::nullopt;
    return value->toString();
}

void QuizCardService::insertCard(db::Database &db, const QuizCardRecord &record) const
{
    db.insert(record);
}

void QuizCardService::deleteCard(db::Database &db, const QUuid &cardId) const
{
    // An id without a row deletes nothing and is no error in SQL.
    db.execute(QStringLiteral("DELETE FROM quiz_cards WHERE id = ?"), {CatalogDatabase::uuidText(cardId)});
}

QList<QuizCard> QuizCardService::fetchDueCards(const QString &itemId, qint64 limit) const
{
    // Formatted by the same function that writes due_at in recordReview(), so the query compares
    // values of one form. A card due exactly now is included.
    const QString now = CatalogDatabase::formatDate(m_options.clock());
    return m_database->dbQueue().read([&](db::Database &db) {
        return toCards(db.fetchAll<QuizCardRecord>(
            selectCards + QStringLiteral("item_id = ? AND ") + activeOnly
                + QStringLiteral(" AND due_at <= ? ORDER BY due_at ASC LIMIT ?"),
            {itemId, now, limit}));
    });
}

bool QuizCardService::isLeech(qint64 lapses, const QuizSettings &settings)
{
    // A threshold below 1 would make a leech of a card that has never lapsed, so the default
    // replaces it.
    const qint64 threshold = settings.leechThreshold >= 1 ? settings.leechThreshold
                                                          : QuizSettings::defaultLeechThreshold;
    return lapses >= threshold;
}

qint64 QuizCardService::newCardsReviewedSince(const QDateTime &since) const
{
    // The log holds the state a card had before its review, so 'new' marks first reviews. DISTINCT
    // counts a card once even if it was logged as new more than once.
    return m_database->dbQueue().read([&](db::Database &db) {
        const auto count = db.fetchScalar(QStringLiteral("SELECT COUNT(DISTINCT card_id) FROM quiz_review_log "
                                                         "WHERE state = 'new' AND reviewed_at >= ?"),
                                          {CatalogDatabase::formatDate(since)});
        return count ? count->toLongLong() : qint64(0);
    });
}

// The new values are computed from the card passed in, not from its row, so pass the card as it is
// stored now. An outdated copy would overwrite the result of a later review.
QuizCard QuizCardService::recordReview(const QuizCard &card, ReviewRating rating) const
{
    // Read once, so the schedule, the card's dates and the log entry all carry the same instant.
    const QDateTime now = m_options.clock();
    const QuizSettings settings = m_options.settings ? m_options.settings() : QuizSettings{};
    const auto result = QuizScheduler::schedule(card, rating, now, settings, m_options.fuzz);
    if (!result)
        throw QuizCardServiceError(QuizCardServiceError::Code::schedulingFailed);

    const QString nowText = CatalogDatabase::formatDate(now);
    const QString idText = CatalogDatabase::uuidText(card.id);
    // Only a lapse can make a leech.
    const bool suspend = rating == ReviewRating::again && isLeech(result->lapses, settings)
        && settings.autoSuspendLeech;

    // One transaction: a failure anywhere leaves the card as it was, so the
    // user never rates a review that was half stored.
    return m_database->dbQueue().write([&](db::Database &db) {
        // An UPDATE without a matching row succeeds silently, so a deleted card is noticed only at
        // the log insert below. The statement leaves is_suspended alone: a review never lifts a
        // suspension.
        db.execute(QStringLiteral("    UPDATE quiz_cards SET\n"
                                  "        state = ?, due_at = ?, stability = ?, difficulty = ?,\n"
                                  "        elapsed_days = ?, scheduled_days = ?, reps = ?, lapses = ?,\n"
                                  "        last_review_at = ?, updated_at = ?\n"
                                  "    WHERE id = ?"),
                   {toRawValue(result->state), CatalogDatabase::formatDate(result->dueAt), result->stability,
                    result->difficulty, result->elapsedDays, result->scheduledDays, result->reps, result->lapses,
                    nowText, nowText, idText});

        QuizReviewLogRecord log;
        log.id = CatalogDatabase::newIdText();
        log.cardId = idText;
        log.rating = ratingNumber(rating);
        // Taken from the card before the review, unlike the two day counts below.
        // newCardsReviewedSince() relies on this; the new state would hide first reviews from it.
        log.state = toRawValue(card.state);
        log.scheduledDays = result->scheduledDays;
        log.elapsedDays = result->elapsedDays;
        log.reviewedAt = nowText;
        db.insert(log); // fails on its foreign key when the card is gone

        if (suspend) {
            db.execute(QStringLiteral("UPDATE quiz_cards SET is_suspended = ?, updated_at = ? WHERE id = ?"),
                       {true, nowText, idText});
        }
        // Read inside the transaction and after the suspension, so the caller gets the stored
        // values, including the flag and dates in their stored precision.
        return fetchCard(db, card.id);
    });
}

// Changes the flag and the update time but no scheduling value, so a card resumes with its old due
// date.
void QuizCardService::setSuspended(const QUuid &cardId, bool suspended) const
{
    const QString now = CatalogDatabase::formatDate(m_options.clock());
    m_database->dbQueue().write([&](db::Database &db) {
        db.execute(QStringLiteral("UPDATE quiz_cards SET is_suspended = ?, updated_at = ? WHERE id = ?"),
                   {suspended, now, CatalogDatabase::uuidText(cardId)});
    });
}

QuizContent QuizCardService::persistOcclusionImage(const QuizContent &content, const QUuid &cardId) const
{
    const QString folder = m_options.deckAttachmentsDirectory.isEmpty()
        ? CatalogDatabase::deckAttachmentsDirectory()
        : m_options.deckAttachmentsDirectory;
    return persistOcclusionImage(content, cardId, folder);
}

// Returns content that points to the card's own copy of the image. Other kinds of content, and
// sources that are not existing absolute paths, come back unchanged. The card's row is not
// touched; storing the result is left to the caller.
QuizContent QuizCardService::persistOcclusionImage(const QuizContent &content, const QUuid &cardId,
                                                   const QString &deckAttachmentsDirectory)
{
    const OcclusionContent *occlusion = content.as<OcclusionContent>();
    if (!occlusion)
        return content;
    const QString source = occlusion->imageURL;
    const QFileInfo sourceInfo(source);
    // Web addresses, relative texts and paths where nothing is stay as written.
    if (source.isEmpty() || !sourceInfo.isAbsolute() || !sourceInfo.exists())
        return content;

    // The path may come from the model: copy only a real image file of a
    // sensible size, never any other file it names.
    const QFileInfo target(sourceInfo.canonicalFilePath());
    // The checks look at the file behind symbolic links, so a link is judged by what it leads to.
    // This one turns away folders.
    if (!target.isFile())
        throw QuizImageError(QStringLiteral("The occlusion image is not a file"), source);
    if (target.size() > maxOcclusionImageBytes)
        throw QuizImageError(QStringLiteral("The occlusion image is larger than 64 MiB"), source);
    // Goes by the bytes and ignores the extension, so a text file named photo.png is rejected.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(target.filePath(), QMimeDatabase::MatchContent);
    if (!type.name().startsWith(QLatin1String("image/")))
        throw QuizImageError(QStringLiteral("The occlusion image is not an image file"), source);

    // A folder per card keeps images with the same name apart when they belong to different cards.
    const QString folder = QDir(deckAttachmentsDirectory).filePath(CatalogDatabase::uuidText(cardId));
    if (!QDir().mkpath(folder))
        throw QuizImageError(QStringLiteral("The folder for the occlusion image could not be created"), folder);

    const QString destination = QDir(folder).filePath(sourceInfo.fileName());
    // An existing file is kept. Passing in content whose image is already the stored copy
    // therefore copies nothing and yields the same path.
    if (!QFileInfo::exists(destination)) {
        QFile in(target.filePath());
        if (!in.open(QIODevice::ReadOnly))
            throw QuizImageError(QStringLiteral("The occlusion image could not be read: ") + in.errorString(), source);
        // QSaveFile writes to a temporary file and puts it in place on commit(). An interrupted
        // copy thus leaves no partial file that the existence test above would later take for a
        // finished one.
        QSaveFile out(destination);
        if (!out.open(QIODevice::WriteOnly))
            throw QuizImageError(QStringLiteral("The occlusion image could not be copied: ") + out.errorString(),
                                 destination);
        qint64 copied = 0;
        while (!in.atEnd()) {
            // Reads at most 1 MiB at a time, so a large image is never held in memory whole.
            const QByteArray chunk = in.read(1 << 20);
            if (chunk.isEmpty() && in.error() != QFileDevice::NoError)
                break;
            copied += chunk.size();
            // The size is counted again because the file can grow after the earlier check.
            // Cancelling makes commit() fail, which is how a short write is reported below.
            if (copied > maxOcclusionImageBytes || out.write(chunk) != chunk.size()) {
                out.cancelWriting();
                break;
            }
        }
        // The order matters: commit() comes last and is not called after a read error or an
        // oversized copy, so neither can reach the destination.
        if (in.error() != QFileDevice::NoError || copied > maxOcclusionImageBytes || !out.commit())
            throw QuizImageError(QStringLiteral("The occlusion image could not be copied"), destination);
    }

    // Works on a copy in which the path alone changes, so the caller's content keeps its original
    // path.
    OcclusionContent stored = *occlusion;
    stored.imageURL = destination;
    return stored;
}

} // namespace vesk
