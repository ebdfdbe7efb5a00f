#pragma once

// Storage of quiz cards in the catalogue: fetches, the due list, one review
// (scheduling, the card update, its review-log row and the leech rule in one
// transaction), suspension, deletion, new rows and the copy of an occlusion
// card's image into deck/attachments/<card id>/.
//
// A card is active when it is neither suspended nor pending; every list
// fetch returns active cards only, in due order. Every operation is
// synchronous and blocks its thread on the catalogue's serial queue; the
// view model calls them on the main thread. Operations that take a
// db::Database run inside an access the caller opened; the others open
// their own. Errors propagate: the service's own as QuizCardServiceError,
// database and file errors as they come. Nothing is logged here.

#include "platform/core/Error.h"
#include "quiz/QuizCard.h"
#include "quiz/QuizClock.h"
#include "quiz/QuizScheduler.h"
#include "quiz/QuizSettings.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

namespace vesk {

class CatalogDatabase;
struct QuizCardRecord;
namespace db {
class Database;
}

// An error of the card service itself: domain "QuizCardService", a code
// and a message (the text shown to the user).
class QuizCardServiceError final : public VeskError
{
public:
    enum class Code { cardNotFound = 404, schedulingFailed = 500 };
    explicit QuizCardServiceError(Code code);

    static inline const QString domain = QStringLiteral("QuizCardService");
    [[nodiscard]] Code code() const { return m_code; }
    // Domain, code and message, for log lines.
    [[nodiscard]] QString description() const;

private:
    Code m_code;
};

// A file-system failure while storing an occlusion card's image, or an
// image path that is refused.
class QuizImageError final : public VeskError
{
public:
    QuizImageError(QString message, QString path);
    [[nodiscard]] const QString &path() const { return m_path; }

private:
    QString m_path;
};

class QuizCardService final
{
public:
    struct Options
    {
        QuizClock clock = systemQuizClock();
        // The quiz settings as stored now; read at each review.
        std::function<QuizSettings()> settings = &QuizSettings::current;
        QuizFuzzOptions fuzz;
        // Where occlusion images are copied; empty: the catalogue's deck
        // attachments folder.
        QString deckAttachmentsDirectory;
    };

    // The largest image an occlusion card may copy into the library.
    static constexpr qint64 maxOcclusionImageBytes = 64 * 1024 * 1024;

    // `database` must outlive the service (the application state owns it).
    explicit QuizCardService(CatalogDatabase &database);
    QuizCardService(CatalogDatabase &database, Options options);

    [[nodiscard]] CatalogDatabase &database() const { return *m_database; }
    [[nodiscard]] const Options &options() const { return m_options; }

    // --- inside an access opened by the caller

    enum class Owner { item, collection };
    // Active cards whose item (or collection) id equals `id`, due order.
    [[nodiscard]] QList<QuizCard> fetchActiveCards(db::Database &db, Owner owner, const QString &id) const;
    [[nodiscard]] QList<QuizCard> fetchCards(db::Database &db, const QString &itemId) const;
    [[nodiscard]] QList<QuizCard> fetchCollectionCards(db::Database &db, const QString &collectionId) const;
    [[nodiscard]] QList<QuizCard> fetchCardsForItems(db::Database &db, const QStringList &itemIds) const;
    // Whatever its flags; throws QuizCardServiceError(cardNotFound).
    [[nodiscard]] QuizCard fetchCard(db::Database &db, const QUuid &cardId) const;
    // The collection the item joined first.
    [[nodiscard]] std::optional<QString> firstCollectionId(db::Database &db, const QString &itemId) const;
    // Default conflict handling: an existing id or an unknown item throws.
    void insertCard(db::Database &db, const QuizCardRecord &record) const;
    // Its review-log rows go with it (foreign key cascade).
    void deleteCard(db::Database &db, const QUuid &cardId) const;

    // --- opening their own accesses

    // At most `limit` active cards of the item due now or earlier; one read.
    [[nodiscard]] QList<QuizCard> fetchDueCards(const QString &itemId, qint64 limit) const;

    // How many cards were reviewed while new since `since`; one read.
    [[nodiscard]] qint64 newCardsReviewedSince(const QDateTime &since) const;

    // Rates the card and returns it as stored afterwards. The update, the
    // review-log row and, for a leech with automatic suspension on, the
    // suspension are one transaction: all of them or none. Throws
    // QuizCardServiceError(schedulingFailed) when the scheduler refuses
    // (nothing written) and database errors (nothing written).
    [[nodiscard]] QuizCard recordReview(const QuizCard &card, ReviewRating rating) const;

    // Suspends or unsuspends; one write, nothing read back.
    void setSuspended(const QUuid &cardId, bool suspended) const;

    // --- no database

    // For an occlusion card whose image file exists, copies the image into
    // <deck attachments>/<card id>/ (an existing copy there is reused) and
    // returns the content pointing at the copy; other contents, and paths
    // where no file exists, come back unchanged. An existing file that is
    // not an image, or larger than maxOcclusionImageBytes, is refused with
    // QuizImageError (the path may come from the model); so are folder and
    // copy failures. The copy is written whole or not at all.
    [[nodiscard]] QuizContent persistOcclusionImage(const QuizContent &content, const QUuid &cardId) const;
    [[nodiscard]] static QuizContent persistOcclusionImage(const QuizContent &content, const QUuid &cardId,
                                                           const QString &deckAttachmentsDirectory);

    // The leech rule: a card rated again whose lapses reach the threshold.
    [[nodiscard]] static bool isLeech(qint64 lapses, const QuizSettings &settings);

private:
    [[nodiscard]] QList<QuizCard> toCards(const std::vector<QuizCardRecord> &records) const;

    CatalogDatabase *m_database;
    Options m_options;
};

} // namespace vesk
