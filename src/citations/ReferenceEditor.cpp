#include "citations/ReferenceEditor.h"

#include "library/model/CiteKeys.h"
#include "citations/CrossRefClient.h"
#include "citations/EditorSpecs.h"
#include "citations/ReferenceService.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/support/LogCategory.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/DatabaseQueue.h"

#include <memory>

namespace vesk {

namespace {

QString errorText(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const db::DatabaseError *>(&e))
        return db->description();
    if (const auto *crossRef = dynamic_cast<const CrossRefError *>(&e))
        return crossRef->description();
    if (const auto *vesk = dynamic_cast<const VeskError *>(&e))
        return vesk->userMessage();
    return QString::fromUtf8(e.what());
}

QString yearText(const std::optional<CSLDate> &date)
{
    if (!date)
        return {};
    const auto y = date->year();
    return y ? QString::number(*y) : QString();
}

// The date a save stores for one date row. A year that was not changed
// keeps the stored date whole (month, day, range, raw text); a stored date
// without a year, shown as an empty row, is kept while the row stays empty.
std::optional<CSLDate> dateFromText(const QString &text, const std::optional<CSLDate> &stored)
{
    if (text.isEmpty())
        return stored && !stored->year() ? stored : std::nullopt;
    const auto year = ReferenceEditor::parseYear(text);
    if (!year)
        return std::nullopt;
    if (stored && stored->year() == *year)
        return stored;
    return CSLDate::fromParts(*year);
}

bool isHorizontalSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

bool savesOnFocusChange(const ReferenceEditorField &control, const std::optional<ReferenceEditorField> &from,
                        const std::optional<ReferenceEditorField> &to)
{
    return from && *from == control && to != from;
}

ReferenceEditor::ReferenceEditor(ReferenceService &service, QString itemId, std::function<void()> invalidateCaches)
    : m_service(&service), m_itemId(std::move(itemId)), m_invalidate(std::move(invalidateCaches)),
      m_alive(std::make_shared<int>(0))
{
}

std::optional<qint64> ReferenceEditor::parseYear(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    qsizetype start = (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-')) ? 1 : 0;
    if (start == text.size())
        return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i)
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    // toLongLong accepts the sign forms checked above and reports overflow.
    const qint64 value = (text[0] == QLatin1Char('+') ? text.mid(1) : text).toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

void ReferenceEditor::loadFromItem(const std::optional<CSLItem> &record, const std::optional<QString> &citeKey,
                                   const std::optional<QString> &extra)
{
    if (!record)
        return;
    const CSLItem &r = *record;
    state.citeKeyText = citeKey.value_or(QString());
    state.citeKeyError.reset();
    state.cslType = fromRawValue<CSLItemType>(r.type).value_or(CSLItemType::document);
    const EditorSpecs specs = editorSpecs(state.cslType);

    state.fieldValues.clear();
    for (const CSLFieldSpec &spec : specs.fields) {
        const auto key = fromRawValue<CSLFieldKey>(spec.key);
        if (!key)
            continue;
        if (const auto text = r.field(*key); text && !text->isEmpty())
            state.fieldValues[spec.key] = *text;
    }
    state.dateString = yearText(r.issued);
    state.accessedString = yearText(r.accessed);
    state.contextualDateStrings.clear();
    const std::pair<const char *, const std::optional<CSLDate> *> contextual[] = {
        {"eventDate", &r.eventDate}, {"submitted", &r.submitted}, {"originalDate", &r.originalDate}};
    for (const auto &[key, date] : contextual)
        if (*date && (*date)->year())
            state.contextualDateStrings[QLatin1String(key)] = QString::number(*(*date)->year());
    state.extraText = extra.value_or(QString());
    state.creatorValues.clear();
    for (const CSLCreatorSpec &spec : specs.creators) {
        const auto role = cslCreatorRoleByCSLName(spec.role);
        if (!role)
            continue;
        if (const auto names = r.names(*role); names && !names->isEmpty())
            state.creatorValues[spec.role] = *names;
    }
    m_loaded = record;
    m_clearedRoles.clear();
}

CSLItem ReferenceEditor::buildCSLItem() const
{
    CSLItem out = m_loaded.value_or(CSLItem(QStringLiteral("document")));

    // A type the picker does not know shows as "Document"; keep its text
    // until the user picks another type.
    const bool unknownStoredType = m_loaded && !fromRawValue<CSLItemType>(m_loaded->type);
    if (!(unknownStoredType && state.cslType == CSLItemType::document))
        out.type = toRawValue(state.cslType);

    // Variables: every entry of the form replaces the stored one (an empty
    // text removes it); variables the form holds no entry for stay.
    for (const auto &[name, text] : state.fieldValues)
        if (const auto key = fromRawValue<CSLFieldKey>(name))
            out.setField(text.trimmed(), *key);

    out.issued = dateFromText(state.dateString, m_loaded ? m_loaded->issued : std::nullopt);
    out.accessed = dateFromText(state.accessedString, m_loaded ? m_loaded->accessed : std::nullopt);
    auto contextual = [this](const char *key) {
        const auto it = state.contextualDateStrings.find(QLatin1String(key));
        return it == state.contextualDateStrings.end() ? QString() : it->second;
    };
    out.eventDate = dateFromText(contextual("eventDate"), m_loaded ? m_loaded->eventDate : std::nullopt);
    out.submitted = dateFromText(contextual("submitted"), m_loaded ? m_loaded->submitted : std::nullopt);
    out.originalDate = dateFromText(contextual("originalDate"), m_loaded ? m_loaded->originalDate : std::nullopt);

    // Names: a name counts when it has a family or given name, or is an
    // institution given as a literal; a blank new row is dropped.
    for (const QString &role : m_clearedRoles)
        if (!state.creatorValues.count(role))
            out.setCreatorsNamed(std::nullopt, role);
    for (const auto &[role, names] : state.creatorValues) {
        QList<CSLName> kept;
        for (const CSLName &n : names)
            if (isSet(n.family) || isSet(n.given) || isSet(n.literal))
                kept << n;
        out.setCreatorsNamed(kept, role);
    }
    return out;
}

void ReferenceEditor::invalidate()
{
    if (m_invalidate)
        m_invalidate();
}

bool ReferenceEditor::save()
{
    const CSLItem record = buildCSLItem();
    try {
        m_service->saveMetadata(record, m_itemId);
    } catch (const std::exception &e) {
        logError(LogCategory::store, QStringLiteral("Failed to save reference metadata: ") + errorText(e));
        return false;
    }
    m_loaded = record; // the next save builds on what is stored now
    m_clearedRoles.clear();
    invalidate();
    return true;
}

QList<CSLName> *ReferenceEditor::namesOf(const QString &role, int index)
{
    const auto it = state.creatorValues.find(role);
    if (it == state.creatorValues.end() || index < 0 || index >= it->second.size())
        return nullptr;
    return &it->second;
}

QString ReferenceEditor::familyNameAt(const QString &role, int index) const
{
    const auto it = state.creatorValues.find(role);
    if (it == state.creatorValues.end() || index < 0 || index >= it->second.size())
        return {};
    return it->second[index].family.value_or(QString());
}

QString ReferenceEditor::givenNameAt(const QString &role, int index) const
{
    const auto it = state.creatorValues.find(role);
    if (it == state.creatorValues.end() || index < 0 || index >= it->second.size())
        return {};
    return it->second[index].given.value_or(QString());
}

void ReferenceEditor::setFamilyNameAt(const QString &role, int index, const QString &text)
{
    if (QList<CSLName> *names = namesOf(role, index))
        (*names)[index].family = text;
}

void ReferenceEditor::setGivenNameAt(const QString &role, int index, const QString &text)
{
    if (QList<CSLName> *names = namesOf(role, index))
        (*names)[index].given = text;
}

void ReferenceEditor::addCreator(const QString &role)
{
    CSLName blank;
    blank.family = QString();
    blank.given = QString();
    state.creatorValues[role].append(blank);
}

void ReferenceEditor::removeCreator(const QString &role, int index)
{
    if (QList<CSLName> *names = namesOf(role, index)) {
        names->removeAt(index);
        if (names->isEmpty()) {
            state.creatorValues.erase(role);
            m_clearedRoles.insert(role); // so the save drops the stored list too
        }
    }
    save();
}

bool ReferenceEditor::commitCiteKey()
{
    const QString &typed = state.citeKeyText;
    qsizetype b = 0, e = typed.size();
    while (b < e && isHorizontalSpace(typed[b]))
        ++b;
    while (e > b && isHorizontalSpace(typed[e - 1]))
        --e;
    const QString key = typed.mid(b, e - b);
    if (key.isEmpty())
        return false;
    try {
        m_service->catalog().write([&](db::Database &db) { setCiteKey(db, key, m_itemId); });
    } catch (const std::exception &err) {
        state.citeKeyError = errorText(err);
        return false;
    }
    state.citeKeyError.reset();
    invalidate();
    return true;
}

void ReferenceEditor::updateItemExtra(db::Database &db, const QString &text, const QString &itemId)
{
    db.execute(QStringLiteral("UPDATE items SET extra = ?, updated_at = ? WHERE id = ?"),
               {text.isEmpty() ? QVariant() : QVariant(text), CatalogDatabase::nowText(), itemId});
}

bool ReferenceEditor::saveExtraField()
{
    const QString text = state.extraText.trimmed();
    try {
        m_service->catalog().write([&](db::Database &db) { updateItemExtra(db, text, m_itemId); });
    } catch (const std::exception &e) {
        logError(LogCategory::store, QStringLiteral("Failed to save extra field: ") + errorText(e));
        return false;
    }
    invalidate();
    return true;
}

QCoro::Task<bool> ReferenceEditor::lookupDOI(const CrossRefClient &client)
{
    const auto it = state.fieldValues.find(toRawValue(CSLFieldKey::DOI));
    return lookupDOI(client, it == state.fieldValues.end() ? QString() : it->second);
}

QCoro::Task<bool> ReferenceEditor::lookupDOI(const CrossRefClient &clientRef, QString doi)
{
    if (doi.isEmpty())
        co_return false;
    // Everything the task needs after it resumes is held here, so closing
    // the form meanwhile only skips the form's own state.
    const CrossRefClient client = clientRef;
    ReferenceService *service = m_service;
    const QString itemId = m_itemId;
    const std::function<void()> invalidateCaches = m_invalidate;
    const std::weak_ptr<int> alive = m_alive;
    state.isLookingUp = true;

    auto result = co_await client.lookup(doi);
    bool stored = false;
    if (!result.ok()) {
        logError(LogCategory::store, QStringLiteral("DOI lookup failed: ") + result.error().description());
    } else {
        try {
            service->saveMetadata(result.value(), itemId);
            stored = true;
        } catch (const std::exception &e) {
            logError(LogCategory::store, QStringLiteral("DOI lookup failed: ") + errorText(e));
        }
    }
    if (stored && invalidateCaches)
        invalidateCaches();
    if (alive.lock()) {
        if (stored) {
            // The form shows the fetched record from now on: keeping the old
            // values would write them back over it at the next save. The
            // cite key and extra text are not part of the record.
            const QString citeKey = state.citeKeyText;
            const QString extra = state.extraText;
            loadFromItem(result.value(), citeKey, extra);
        }
        state.isLookingUp = false;
    }
    co_return stored;
}

} // namespace vesk
