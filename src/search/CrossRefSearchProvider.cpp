/*
 * Asks the works search for papers and reads the JSON answer into them. search() forms the
 * address, awaits the answer and passes the body to parseAnswer(), where no value means an
 * unexpected shape, which makes search() throw, and an empty list means no usable item. How much a
 * defect costs depends on its level: a wrong outer shape fails the whole search, an item without a
 * title is dropped alone, and other missing fields merely leave gaps in their paper.
 */
#include "search/CrossRefSearchProvider.h"

#include "library/support/LogCategory.h"
#include "search/ScholarlyRequest.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

namespace vesk {

namespace {

// "given family", either alone, or nothing when both are missing or empty.
std::optional<QString> crossRefAuthorName(const QJsonObject &author)
{
    QStringList parts;
    // The order of the keys is the order in the name. A part that is missing or no text becomes
    // empty and is skipped, so a lone family name gets no leading space.
    for (const char *key : {"given", "family"}) {
        const QString part = scholarly::jsonText(author.value(QLatin1String(key))).value_or(QString());
        if (!part.isEmpty())
            parts << part;
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QLatin1Char(' '));
}

// The first integer of "published-print"."date-parts" when that is an
// array of arrays of integers throughout.
std::optional<qint64> crossRefPrintYear(const QJsonObject &item)
{
    const QJsonValue published = item.value(QStringLiteral("published-print"));
    if (!published.isObject())
        return std::nullopt;
    const QJsonValue parts = published.toObject().value(QStringLiteral("date-parts"));
    if (!parts.isArray())
        return std::nullopt;
    std::optional<qint64> first;
    // Kept apart from first, which can stay unset after the first array was seen: [[], [2020]]
    // gives nothing, not 2020.
    bool firstSeen = false;
    // The loop runs on after the year is found, because a bad later entry voids it: [[2017, 6,
    // 12]] gives 2017, but [[2017], ["x"]] gives nothing.
    for (const QJsonValue &entry : parts.toArray()) {
        if (!entry.isArray())
            return std::nullopt;
        const QJsonArray numbers = entry.toArray();
        for (const QJsonValue &n : numbers) {
            const auto value = scholarly::jsonInteger(n);
            if (!value)
                return std::nullopt;
        }
        if (!firstSeen) {
            firstSeen = true;
            // first() must not be called on an empty array.
            if (!numbers.isEmpty())
                first = scholarly::jsonInteger(numbers.first());
        }
    }
    return first;
}

std::optional<AcademicPaper> crossRefPaper(const QJsonObject &item, const QString &providerName)
{
    using namespace scholarly;
    const auto titles = jsonTextArray(item.value(QStringLiteral("title")));
    // The tests run in this order because first() needs a list that is not empty. Only the first
    // title counts, so an empty one drops the item even if others follow.
    if (!titles || titles->isEmpty() || titles->first().isEmpty())
        return std::nullopt;
    AcademicPaper paper;
    paper.title = titles->first();

    QStringList names;
    // Without a usable author list the names stay empty, and authors becomes an empty string. An
    // author with neither name part is left out, so no stray comma appears.
    if (const auto authors = jsonObjectArray(item.value(QStringLiteral("author"))))
        for (const QJsonObject &author : *authors)
            if (const auto name = crossRefAuthorName(author))
                names << *name;
    paper.authors = names.join(QStringLiteral(", "));
    // Only the print date is read, so a work without one has no year.
    paper.year = crossRefPrintYear(item);

    if (auto abstract = jsonText(item.value(QStringLiteral("abstract")))) {
        // Takes out each tag but keeps the text between: "<jats:p>We show</jats:p>" becomes "We
        // show". An abstract made of tags alone ends up empty but still present.
        static const QRegularExpression tags(QStringLiteral("<[^>]+>"));
        abstract->remove(tags); // entities stay as they came
        paper.abstract = std::move(abstract);
    }
    if (const auto containers = jsonTextArray(item.value(QStringLiteral("container-title")));
        containers && !containers->isEmpty())
        paper.venue = containers->first();
    // JSON keys are case-sensitive, so "DOI" and "URL" must stay in capitals.
    paper.doi = jsonText(item.value(QStringLiteral("DOI")));
    paper.url = jsonText(item.value(QStringLiteral("URL")));
    paper.citationCount = jsonInteger(item.value(QStringLiteral("is-referenced-by-count")));
    paper.source = providerName;
    return paper;
}

} // namespace

CrossRefSearchProvider::CrossRefSearchProvider(QString providerName, ScholarlySearchSettings settings)
    : m_providerName(std::move(providerName)), m_settings(std::move(settings))
{
}

QByteArray CrossRefSearchProvider::userAgent() const
{
    return QStringLiteral("Vesklore/1.0 (mailto:%1)").arg(m_settings.crossRef.contactEmail).toUtf8();
}

std::optional<QUrl> CrossRefSearchProvider::searchUrl(const QString &query, int limit,
                                                      const std::optional<QString> &year) const
{
    std::optional<QString> filter;
    // Bounds of 2019 and 2021 give "from-pub-date:2019,until-pub-date:2021". Without bounds the
    // filter stays unset.
    if (const auto bounds = scholarly::yearBounds(year))
        filter = QStringLiteral("from-pub-date:") + bounds->lower + QStringLiteral(",until-pub-date:") + bounds->upper;
    // kSelect names the fields the service is to send. A field newly read in crossRefPaper() must
    // be added there too, or it will not arrive.
    return scholarly::requestUrl(m_settings.crossRef.baseUrl, QStringLiteral("/works"),
                                 {{QStringLiteral("query"), query},
                                  {QStringLiteral("rows"), QString::number(limit)},
                                  {QStringLiteral("select"), kSelect},
                                  {QStringLiteral("filter"), filter}});
}

std::optional<QList<AcademicPaper>> CrossRefSearchProvider::parseAnswer(const QByteArray &body,
                                                                        const QString &providerName)
{
    const auto top = scholarly::jsonObjectBody(body);
    if (!top)
        return std::nullopt;
    const QJsonValue message = top->value(QStringLiteral("message"));
    if (!message.isObject())
        return std::nullopt;
    const auto items = scholarly::jsonObjectArray(message.toObject().value(QStringLiteral("items")));
    if (!items)
        return std::nullopt;
    QList<AcademicPaper> papers;
    // Papers keep the order of the items, and there may be fewer of them than rows asked for.
    for (const QJsonObject &item : *items)
        if (auto paper = crossRefPaper(item, providerName))
            papers << std::move(*paper);
    return papers;
}

QCoro::Task<QList<AcademicPaper>> CrossRefSearchProvider::search(QString query, int limit,
                                                                 std::optional<QString> year) const
{
    // Copied before the first suspension: the provider may go away meanwhile.
    const QString name = m_providerName;
    const auto url = searchUrl(query, limit, year);
    if (!url)
        throw scholarly::ScholarlyFailed(QStringLiteral("its address in the settings is not valid"));
    // The agent string and the settings are read before the wait; after it, only locals and static
    // members are used.
    auto pending = scholarly::fetchAnswer(*url, {{QByteArray("User-Agent"), userAgent()}}, m_settings.timeout,
                                          m_settings.maxAnswerBytes);
    const scholarly::FetchedAnswer answer = co_await pending;
    // Stays unset both when no body came and when the body could not be read, so one test below
    // covers both failures.
    std::optional<QList<AcademicPaper>> papers;
    if (answer.body)
        papers = parseAnswer(*answer.body, name);
    if (!papers) {
        logWarning(LogCategory::search, kFailureWarning);
        // The body tells the two failures apart: if there is one, the message describes it,
        // otherwise the reason given by the fetch is passed on.
        throw scholarly::ScholarlyFailed(answer.body ? scholarly::unreadableAnswer(*answer.body) : answer.failure);
    }
    co_return *papers;
}

} // namespace vesk
