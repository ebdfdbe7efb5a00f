/*
 * Keeps the edit state of one reference form and turns it into stored data. loadFromItem fills
 * `state` and keeps the record as a baseline. buildCSLItem lays the edited values over that
 * baseline, and save writes the result and makes it the next baseline. The cite key and the extra
 * text take their own write paths through the catalogue and leave the baseline alone. A DOI lookup
 * stores the fetched record first and then passes it through loadFromItem, so later saves build on
 * it. Text from date rows goes through parseDate, and stored dates come back as row text through
 * dateText.
 */
#include "citations/ReferenceEditor.h"

#include "library/model/CiteKeys.h"
#include "citations/CrossRefClient.h"
#include "citations/EditorSpecs.h"
#include "citations/ReferenceService.h"
#include "library/catalog/CatalogDatabase.h"
#include "library/support/LogCategory.h"
#include "platform/db/DatabaseError.h"
#include "platform/db/DatabaseQueue.h"

#include <QDate>
#include <QRegularExpression>

#include <memory>

namespace vesk {

namespace {

// Picks the most telling message an exception carries. The casts run in order and the first match
// wins, so a class that fits more than one of them takes the text of the earlier test. Anything
// else falls back to what(), read as UTF-8.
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

// The date a save stores for one date row. A row that was not changed
// keeps the stored date whole (range, raw text); a stored date without a
// year, shown as an empty row, is kept while the row stays empty. A text
// that is no date keeps the stored date too: the row says so (dateErrors).
std::optional<CSLDate> dateFromText(const QString &text, const std::optional<CSLDate> &stored)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return stored && !stored->year() ? stored : std::nullopt;
    // Must come before the parse, because dateText can show less than is stored. A stored date
    // with parts 2017 and 21 shows as "2017", since 21 is no month; parsed again, that text would
    // give a bare year and the second part would be lost.
    if (stored && trimmed == ReferenceEditor::dateText(stored))
        return stored;
    const std::optional<CSLDate> parsed = ReferenceEditor::parseDate(trimmed);
    if (!parsed)
        return stored;
    // The text was retyped in another form but means the same start date. With a stored range from
    // 2017-04 to 2017-06, typing "April 2017" parses to the parts 2017 and 4, which equal the
    // first parts of the range, so the whole range stays.
    if (stored && stored->dateParts && parsed->dateParts && !stored->dateParts->isEmpty()
        && stored->dateParts->front() == parsed->dateParts->front())
        return stored;
    return parsed;
}

// Gives 1 to 12 for an English month name in any case, with one trailing period allowed. A
// three-letter word matches as a prefix, so "Apr." becomes "apr" and yields 4. "sept" has four
// letters and needs its own test; other lengths, such as "janu", give nothing.
std::optional<int> monthNumber(const QString &word)
{
    static const char *const names[] = {"january", "february", "march",     "april",   "may",      "june",
                                        "july",    "august",   "september", "october", "november", "december"};
    QString w = word.toLower();
    if (w.endsWith(QLatin1Char('.')))
        w.chop(1);
    if (w == QLatin1String("sept"))
        return 9;
    for (int i = 0; i < 12; ++i) {
        const QString name = QString::fromLatin1(names[i]);
        if (w == name || (w.size() == 3 && name.startsWith(w)))
            return i + 1;
    }
    return std::nullopt;
}

bool isHorizontalSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

// The inequality also holds when `to` is empty, so focus leaving the form altogether counts as
// leaving the control. Focus that goes from the control to itself does not count.
bool savesOnFocusChange(const ReferenceEditorField &control, const std::optional<ReferenceEditorField> &from,
                        const std::optional<ReferenceEditorField> &to)
{
    return from && *from == control && to != from;
}

// Only the existence of the integer behind m_alive matters, not its value. The editor holds the
// owning pointer, so a weak pointer taken from it expires when the editor is destroyed.
ReferenceEditor::ReferenceEditor(ReferenceService &service, QString itemId, std::function<void()> stored)
    : m_service(&service), m_itemId(std::move(itemId)), m_invalidate(std::move(stored)),
      m_alive(std::make_shared<int>(0))
{
}

// The digits are tested by hand first, so spaces, a second sign or a lone sign are refused before
// the conversion: "+-5" fails at the "-". What remains for toLongLong to refuse is a number
// outside the 64-bit range.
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

// Tries a bare year first, as that is the one form that may carry a sign or have other than four
// digits. The patterns after it want a four-digit year and cover the whole text, so trailing words
// make the parse fail. Text longer than 64 characters is refused before any pattern runs.
std::optional<CSLDate> ReferenceEditor::parseDate(const QString &input)
{
    const QString text = input.trimmed();
    if (text.isEmpty() || text.size() > 64)
        return std::nullopt;
    if (const std::optional<qint64> year = parseYear(text))
        return CSLDate::fromParts(*year);
    // Checks the ranges before a date is made. A day may be passed only together with a month,
    // because the day test reads the month; the calls below keep to this. QDate knows the month
    // lengths, so 2017-02-30 gives nothing while 2016-02-29 passes.
    auto made = [](int year, std::optional<int> month, std::optional<int> day) -> std::optional<CSLDate> {
        if (month && (*month < 1 || *month > 12))
            return std::nullopt;
        if (day && !QDate(year, *month, *day).isValid())
            return std::nullopt;
        return CSLDate::fromParts(year, month ? std::optional<qint64>(*month) : std::nullopt,
                                  day ? std::optional<qint64>(*day) : std::nullopt);
    };
    static const QRegularExpression iso(QStringLiteral("^(\\d{4})[-/](\\d{1,2})(?:[-/](\\d{1,2}))?$"));
    if (const QRegularExpressionMatch m = iso.match(text); m.hasMatch())
        return made(m.captured(1).toInt(), m.captured(2).toInt(),
                    m.captured(3).isEmpty() ? std::nullopt : std::optional<int>(m.captured(3).toInt()));
    // "25 April 2017", "April 25, 2017", "April 2017", "Apr. 2017".
    static const QRegularExpression dayMonthYear(QStringLiteral("^(\\d{1,2})\\.?\\s+([A-Za-z]+\\.?),?\\s+(\\d{4})$"));
    static const QRegularExpression monthDayYear(QStringLiteral("^([A-Za-z]+\\.?)\\s+(\\d{1,2})(?:st|nd|rd|th)?,?\\s+(\\d{4})$"));
    static const QRegularExpression monthYear(QStringLiteral("^([A-Za-z]+\\.?),?\\s+(\\d{4})$"));
    // The three written forms exclude each other by where the digits stand, so a match with an
    // unknown month word ends the search: "25 Foo 2017" could not fit a later pattern either.
    if (const QRegularExpressionMatch m = dayMonthYear.match(text); m.hasMatch()) {
        if (const std::optional<int> month = monthNumber(m.captured(2)))
            return made(m.captured(3).toInt(), month, m.captured(1).toInt());
        return std::nullopt;
    }
    if (const QRegularExpressionMatch m = monthDayYear.match(text); m.hasMatch()) {
        if (const std::optional<int> month = monthNumber(m.captured(1)))
            return made(m.captured(3).toInt(), month, m.captured(2).toInt());
        return std::nullopt;
    }
    if (const QRegularExpressionMatch m = monthYear.match(text); m.hasMatch()) {
        if (const std::optional<int> month = monthNumber(m.captured(1)))
            return made(m.captured(2).toInt(), month, std::nullopt);
    }
    return std::nullopt;
}

// Gives the text that loadFromItem puts in a date row and that dateFromText compares with to
// detect an untouched row, so a change of format here must keep both in step. Parts out of range
// end the text early: 2017, 4, 0 gives "2017-04", and 2017, 13, 5 gives "2017", as the day is
// looked at only after a valid month.
QString ReferenceEditor::dateText(const std::optional<CSLDate> &date)
{
    if (!date || !date->year())
        return {};
    QString text = QString::number(*date->year());
    if (!date->dateParts || date->dateParts->isEmpty())
        return text;
    const QList<qint64> &parts = date->dateParts->front();
    if (parts.size() >= 2 && parts.at(1) >= 1 && parts.at(1) <= 12) {
        text += QStringLiteral("-%1").arg(parts.at(1), 2, 10, QLatin1Char('0'));
        if (parts.size() >= 3 && parts.at(2) >= 1 && parts.at(2) <= 31)
            text += QStringLiteral("-%1").arg(parts.at(2), 2, 10, QLatin1Char('0'));
    }
    return text;
}

// Without a record it returns at once and leaves state and baseline as they were. Otherwise it
// replaces the form's values, so unsaved edits are gone afterwards, and it resets the errors and
// the set of cleared roles, which belonged to the former baseline. Just the fields and roles that
// the type's specs list get entries; the others live on in m_loaded.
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
    state.dateString = dateText(r.issued);
    state.accessedString = dateText(r.accessed);
    state.contextualDateStrings.clear();
    state.dateErrors.clear();
    const std::pair<const char *, const std::optional<CSLDate> *> contextual[] = {
        {"eventDate", &r.eventDate}, {"submitted", &r.submitted}, {"originalDate", &r.originalDate}};
    // Looks at all three dates whatever the item type. buildCSLItem relies on this: it reads a
    // missing entry as an empty row, which removes a stored date that has a year. A date without a
    // year gets no entry and is kept there.
    for (const auto &[key, date] : contextual)
        if (*date && (*date)->year())
            state.contextualDateStrings[QLatin1String(key)] = dateText(*date);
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

// Starts from a copy of the baseline, so whatever is not overwritten below survives. Without a
// baseline it starts from an empty record of type "document". It changes nothing in the editor, so
// it can be called without saving.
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

    // Each date is paired with its stored counterpart, because dateFromText needs both to tell an
    // untouched row from a changed one. Passing nothing as the stored date would cost ranges and
    // dates without a year.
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
    // Roles without an entry are not visited here, which is why removed roles had to be cleared
    // from m_clearedRoles in the loop above. A role that was emptied and then given a new name has
    // an entry again; that loop skips it and this one writes the new list.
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

// A bad date is flagged but does not stop the write: buildCSLItem puts the stored date in its
// place and the other edits are saved. The baseline and the cleared roles change only after
// saveMetadata has returned, so after a failure the next save still compares with the old record
// and still drops the removed roles.
bool ReferenceEditor::save()
{
    state.dateErrors.clear();
    auto check = [this](const QString &key, const QString &text) {
        if (!text.trimmed().isEmpty() && !parseDate(text.trimmed()))
            state.dateErrors[key] = kDateError;
    };
    check(QStringLiteral("issued"), state.dateString);
    check(QStringLiteral("accessed"), state.accessedString);
    for (const auto &[key, text] : state.contextualDateStrings)
        check(key, text);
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

// Shared bounds check for the writers; null means the role or the index does not exist. The
// pointer leads into the map's own list, so it is dead once that role is erased.
QList<CSLName> *ReferenceEditor::namesOf(const QString &role, int index)
{
    const auto it = state.creatorValues.find(role);
    if (it == state.creatorValues.end() || index < 0 || index >= it->second.size())
        return nullptr;
    return &it->second;
}

// Does its own lookup because namesOf is not const. It uses find rather than operator[], so
// reading a row never creates a role.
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

// Creates the role's list when there is none yet. The blank name may be saved at any time:
// buildCSLItem drops it until a part is filled in.
void ReferenceEditor::addCreator(const QString &role)
{
    CSLName blank;
    blank.family = QString();
    blank.given = QString();
    state.creatorValues[role].append(blank);
}

// Erasing the emptied role alone would not reach the stored record, since buildCSLItem starts from
// the baseline. The save at the end writes the whole form, so other pending edits are stored along
// with the removal. `names` must not be used after the erase.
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

// Blanks are cut by moving two bounds inwards. For a space, a tab, "smith2017" and a space, b ends
// at 2 and e at 11, so nine characters are taken. Text of blanks alone makes the bounds meet and
// counts as empty. The typed text itself is not rewritten.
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

// The values are bound in the order of the placeholders. An empty QVariant binds as NULL, so a
// cleared text leaves no empty string in the column.
void ReferenceEditor::updateItemExtra(db::Database &db, const QString &text, const QString &itemId)
{
    db.execute(QStringLiteral("UPDATE items SET extra = ?, updated_at = ? WHERE id = ?"),
               {text.isEmpty() ? QVariant() : QVariant(text), CatalogDatabase::nowText(), itemId});
}

// Leaves m_loaded alone, as the extra text is a column of the item and not part of the CSL record.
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

// Not a coroutine itself: it copies the DOI text out of the map and hands on the task, so later
// edits to the row do not affect a running lookup.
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
    const std::function<void()> itemStored = m_invalidate;
    const std::weak_ptr<int> alive = m_alive;
    state.isLookingUp = true;

    // The form may be closed while this waits. From here on use the local copies, and touch no
    // member until the token has been checked.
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
    // Runs even when the form is gone, because the record was stored all the same and its listener
    // must hear of it.
    if (stored && itemStored)
        itemStored();
    // Tested after the callback, so an editor destroyed during that call is noticed too. Cite key
    // and extra text are read now and not before the wait, which keeps what the user typed in the
    // meantime.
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
