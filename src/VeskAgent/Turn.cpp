/*
 * Turns a conversation's messages, with their attachments and tool calls, into JSON lines and
 * back. Writing runs from Turn::toJsonLine through Turn::toJson into the toJson methods of the
 * nested types; reading mirrors that path from fromJsonLine. A reader returns nullopt on a field
 * it cannot accept, and the caller passes that up until the whole turn is refused, except for
 * reasoning, which only sets a flag. The stored texts of the enumerations appear once in a
 * toRawValue and once in its parser, and both must change together.
 */
#include "VeskAgent/Turn.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace vesk::agent {
namespace {

// 2001-01-01 00:00:00 UTC in milliseconds since the Unix epoch.
constexpr qint64 ReferenceEpochMs = 978307200000LL;

// A key whose value is null counts as absent.
QJsonValue field(const QJsonObject &object, const QString &key)
{
    // QJsonObject::value gives Undefined for a missing key. Mapping null to the same value leaves
    // callers one isUndefined test for optional keys, while required keys fail their type check
    // either way.
    const QJsonValue value = object.value(key);
    return value.isNull() ? QJsonValue(QJsonValue::Undefined) : value;
}

std::optional<QUuid> parseUuid(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    const QString text = value.toString();
    // QUuid::fromString also takes the form with braces, which is 38 characters long. The length
    // test admits only the bare form that uuidText writes.
    if (text.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    // A failed parse yields the null UUID, which is also the correct reading of the all-zero text.
    // Null is therefore a failure unless the text spells it out.
    if (id.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

// A JSON number without a fraction, within 64 bits.
std::optional<qint64> parseInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // Integers are taken from the variant directly, because a double is exact only up to 2^53:
    // 9007199254740993 would come back as 9007199254740992.
    const QVariant raw = value.toVariant();
    if (raw.typeId() == QMetaType::LongLong || raw.typeId() == QMetaType::Int)
        return raw.toLongLong();
    const double d = value.toDouble();
    // The bounds are -2^63, which fits, and 2^63, which is one too many, hence < on one side and
    // >= on the other. The test must precede the cast, whose result is undefined out of range. 5.0
    // passes as 5, 2.5 fails.
    if (!std::isfinite(d) || std::trunc(d) != d || d < -9.2233720368547758e18 || d >= 9.2233720368547758e18)
        return std::nullopt;
    return static_cast<qint64>(d);
}

std::optional<QByteArray> parseBase64(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    // By default Qt skips characters that are not Base64. Aborting instead makes damaged data a
    // failure rather than a different set of bytes.
    auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(*decoded);
}

// Reads an optional string key: absent (or null) gives an empty optional
// in *out; a value of another type fails.
bool readOptionalString(const QJsonObject &object, const QString &key, std::optional<QString> &out)
{
    const QJsonValue value = field(object, key);
    // out is not touched here. It ends up empty because callers pass a member of an object they
    // have just created.
    if (value.isUndefined())
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

} // namespace

QString uuidText(const QUuid &id)
{
    // QUuid writes lower-case digits, so the upper case is made here. parseUuid accepts either
    // case.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

double toReferenceSeconds(const QDateTime &time)
{
    // The subtraction is done in whole milliseconds, before any rounding can occur. 978307201500
    // ms gives 1.5, and times before 2001 come out negative.
    return static_cast<double>(time.toMSecsSinceEpoch() - ReferenceEpochMs) / 1000.0;
}

QDateTime fromReferenceSeconds(double seconds)
{
    // Rounding recovers the exact millisecond: 1005 ms is stored as 1.005, and 1.005 * 1000 in
    // doubles lies just below 1005, so a plain cast would give 1004. The cast below is unchecked,
    // so callers must pass a finite value in range, as Turn::fromJson ensures.
    const double ms = std::round(seconds * 1000.0);
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(ms) + ReferenceEpochMs, Qt::UTC);
}

// ---- enumerations ---------------------------------------------------------

QString toRawValue(ToolUseStatus status)
{
    // These texts are in saved conversations. Renaming one makes lines that hold the old text
    // unreadable, as the parser below knows no aliases.
    switch (status) {
    case ToolUseStatus::pending:
        return QStringLiteral("awaitingConfirmation");
    case ToolUseStatus::executing:
        return QStringLiteral("executing");
    case ToolUseStatus::completed:
        return QStringLiteral("completed");
    case ToolUseStatus::denied:
        return QStringLiteral("denied");
    }
    return QStringLiteral("executing");
}

std::optional<ToolUseStatus> toolUseStatusFromRawValue(const QString &text)
{
    // The comparison is exact and case-sensitive. Unknown text is not mapped to a default: it
    // fails the record and with it the turn, so a new status needs its text here as well.
    if (text == QLatin1String("awaitingConfirmation"))
        return ToolUseStatus::pending;
    if (text == QLatin1String("executing"))
        return ToolUseStatus::executing;
    if (text == QLatin1String("completed"))
        return ToolUseStatus::completed;
    if (text == QLatin1String("denied"))
        return ToolUseStatus::denied;
    return std::nullopt;
}

QString toRawValue(TurnAttachment::AttachmentType type)
{
    // Whatever is not imageCapture is written as textSelection, so a third type would need a
    // branch of its own here.
    return type == TurnAttachment::AttachmentType::imageCapture ? QStringLiteral("imageCapture")
                                                                : QStringLiteral("textSelection");
}

std::optional<TurnAttachment::AttachmentType> attachmentTypeFromRawValue(const QString &text)
{
    if (text == QLatin1String("textSelection"))
        return TurnAttachment::AttachmentType::textSelection;
    if (text == QLatin1String("imageCapture"))
        return TurnAttachment::AttachmentType::imageCapture;
    return std::nullopt;
}

QString toRawValue(Turn::Role role)
{
    switch (role) {
    case Turn::Role::user:
        return QStringLiteral("user");
    case Turn::Role::assistant:
        return QStringLiteral("assistant");
    case Turn::Role::system:
        return QStringLiteral("system");
    }
    return QStringLiteral("user");
}

std::optional<Turn::Role> turnRoleFromRawValue(const QString &text)
{
    if (text == QLatin1String("user"))
        return Turn::Role::user;
    if (text == QLatin1String("assistant"))
        return Turn::Role::assistant;
    if (text == QLatin1String("system"))
        return Turn::Role::system;
    return std::nullopt;
}

// ---- ToolUseRecord --------------------------------------------------------

ToolUseRecord ToolUseRecord::fromToolCall(const ai::ToolCall &call)
{
    ToolUseRecord record;
    record.id = call.id;
    record.name = call.name;
    record.input = call.input;
    // With no result yet, a record in this state already counts as cut short for isCutShort.
    // Setting the result is what ends that.
    record.status = ToolUseStatus::executing;
    return record;
}

QString ToolUseRecord::cutShortResult() const
{
    // A pending call never reached its tool, so the text can say that nothing ran. A call that was
    // executing may have had effects already, which the other text leaves open. Only pending is
    // tested, so ask for this text only when isCutShort holds.
    if (status == ToolUseStatus::pending)
        return QStringLiteral("The user stopped the answer while this call waited for approval. It did not run.");
    return QStringLiteral("The user stopped this call before it finished. It has no result; what it did before the "
                          "stop is unknown.");
}

QJsonObject ToolUseRecord::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), id},
                       {QStringLiteral("name"), name},
                       {QStringLiteral("input"), input.jsonObject()},
                       {QStringLiteral("isError"), isError},
                       {QStringLiteral("status"), toRawValue(status)}};
    // An empty result is written as "", a missing one not at all. The difference must survive
    // storage, because isCutShort depends on whether a result exists.
    if (result)
        object.insert(QStringLiteral("result"), *result);
    return object;
}

std::optional<ToolUseRecord> ToolUseRecord::fromJson(const QJsonObject &object)
{
    const QJsonValue id = field(object, QStringLiteral("id"));
    const QJsonValue name = field(object, QStringLiteral("name"));
    const QJsonValue input = field(object, QStringLiteral("input"));
    // These three keys are required. Absent, null and mistyped values all fail here, since field
    // gives Undefined for the first two.
    if (!id.isString() || !name.isString() || !input.isObject())
        return std::nullopt;

    ToolUseRecord record;
    record.id = id.toString();
    record.name = name.toString();
    record.input = ai::ToolInput::fromJsonObject(input.toObject());
    if (!readOptionalString(object, QStringLiteral("result"), record.result))
        return std::nullopt;

    const QJsonValue isError = field(object, QStringLiteral("isError"));
    if (!isError.isUndefined() && !isError.isBool())
        return std::nullopt;
    // An absent isError is Undefined at this point, and toBool then returns its default, false.
    record.isError = isError.toBool(false);

    const QJsonValue status = field(object, QStringLiteral("status"));
    if (status.isUndefined()) {
        // Without a stored status the result decides: a record with one is completed, even if the
        // text is empty, and a record without one is executing and so counts as cut short.
        record.status = record.result ? ToolUseStatus::completed : ToolUseStatus::executing;
    } else {
        if (!status.isString())
            return std::nullopt;
        auto parsed = toolUseStatusFromRawValue(status.toString());
        if (!parsed)
            return std::nullopt;
        record.status = *parsed;
    }
    return record;
}

// ---- TurnAttachment -------------------------------------------------------

QJsonObject TurnAttachment::toJson() const
{
    QJsonObject object{{QStringLiteral("id"), uuidText(id)},
                       {QStringLiteral("type"), toRawValue(type)},
                       {QStringLiteral("label"), label}};
    if (textContent)
        object.insert(QStringLiteral("textContent"), *textContent);
    if (filePath)
        object.insert(QStringLiteral("filePath"), *filePath);
    // Base64 text is plain ASCII, so the Latin-1 conversion loses nothing. It is a third longer
    // than the data: 3000 bytes become 4000 characters.
    if (imageData)
        object.insert(QStringLiteral("imageData"), QString::fromLatin1(imageData->toBase64()));
    // This tests for presence, not for the value, so the first page, index 0, is stored too.
    if (pageIndex)
        object.insert(QStringLiteral("pageIndex"), *pageIndex);
    return object;
}

std::optional<TurnAttachment> TurnAttachment::fromJson(const QJsonObject &object)
{
    TurnAttachment attachment;
    auto id = parseUuid(field(object, QStringLiteral("id")));
    const QJsonValue type = field(object, QStringLiteral("type"));
    const QJsonValue label = field(object, QStringLiteral("label"));
    if (!id || !type.isString() || !label.isString())
        return std::nullopt;
    auto parsedType = attachmentTypeFromRawValue(type.toString());
    if (!parsedType)
        return std::nullopt;
    attachment.id = *id;
    attachment.type = *parsedType;
    attachment.label = label.toString();
    // The optional fields are checked for their own type only, not against the attachment's type.
    // An imageCapture with neither filePath nor imageData still reads, so users of an attachment
    // must test each field.
    if (!readOptionalString(object, QStringLiteral("textContent"), attachment.textContent)
        || !readOptionalString(object, QStringLiteral("filePath"), attachment.filePath))
        return std::nullopt;

    const QJsonValue image = field(object, QStringLiteral("imageData"));
    if (!image.isUndefined()) {
        auto bytes = parseBase64(image);
        if (!bytes)
            return std::nullopt;
        attachment.imageData = std::move(*bytes);
    }
    const QJsonValue page = field(object, QStringLiteral("pageIndex"));
    if (!page.isUndefined()) {
        // 2.0 reads as page index 2, while 2.5 makes the attachment, and so its turn, unreadable.
        auto index = parseInteger(page);
        if (!index)
            return std::nullopt;
        attachment.pageIndex = *index;
    }
    return attachment;
}

// ---- Turn -----------------------------------------------------------------

Turn Turn::make(Role role, QString content)
{
    Turn turn;
    turn.id = QUuid::createUuid();
    turn.role = role;
    turn.content = std::move(content);
    // Time in UTC with millisecond precision is just what fromReferenceSeconds gives back, so a
    // turn keeps an equal timestamp when stored and read again.
    turn.timestamp = QDateTime::currentDateTimeUtc();
    return turn;
}

QJsonObject Turn::toJson() const
{
    // The metadata key is written even when the map is empty. Its presence tells fromJson not to
    // look for the older skill key.
    QJsonObject meta;
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it)
        meta.insert(it.key(), it.value());
    QJsonArray attachmentArray;
    for (const TurnAttachment &attachment : attachments)
        attachmentArray.append(attachment.toJson());
    QJsonArray toolArray;
    for (const ToolUseRecord &record : toolUses)
        toolArray.append(record.toJson());

    QJsonObject object{{QStringLiteral("id"), uuidText(id)},
                       {QStringLiteral("role"), toRawValue(role)},
                       {QStringLiteral("content"), content},
                       {QStringLiteral("timestamp"), toReferenceSeconds(timestamp)},
                       {QStringLiteral("isStreaming"), isStreaming},
                       {QStringLiteral("metadata"), meta},
                       {QStringLiteral("attachments"), attachmentArray},
                       {QStringLiteral("toolUses"), toolArray}};
    if (error)
        object.insert(QStringLiteral("error"), *error);
    if (thinking)
        object.insert(QStringLiteral("thinking"), *thinking);
    // When the key is left out, fromJson reports a turn without reasoning, not one whose reasoning
    // is unreadable.
    if (!reasoning.isEmpty()) {
        QJsonArray blocks;
        for (const ai::ReasoningBlock &block : reasoning)
            blocks.append(block.toJson());
        object.insert(QStringLiteral("reasoning"), blocks);
    }
    return object;
}

std::optional<Turn> Turn::fromJson(const QJsonObject &object)
{
    Turn turn;
    auto id = parseUuid(field(object, QStringLiteral("id")));
    const QJsonValue role = field(object, QStringLiteral("role"));
    const QJsonValue content = field(object, QStringLiteral("content"));
    const QJsonValue timestamp = field(object, QStringLiteral("timestamp"));
    const QJsonValue streaming = field(object, QStringLiteral("isStreaming"));
    // Only these five keys are required. Lines that lack the others still read, with the members
    // left at their defaults.
    if (!id || !role.isString() || !content.isString() || !timestamp.isDouble() || !streaming.isBool())
        return std::nullopt;
    auto parsedRole = turnRoleFromRawValue(role.toString());
    // Beyond about 285 million years the milliseconds no longer fit in 64
    // bits; such a number names no date, so the line is unreadable.
    constexpr double MaxReferenceSeconds = 9.0e15;
    // At the limit, 9.0e15 s make 9.0e18 ms, and adding ReferenceEpochMs, less than 1e12, stays
    // under the 64-bit maximum of about 9.22e18. The check must come before the call of
    // fromReferenceSeconds.
    if (!parsedRole || !std::isfinite(timestamp.toDouble()) || std::abs(timestamp.toDouble()) > MaxReferenceSeconds)
        return std::nullopt;
    turn.id = *id;
    turn.role = *parsedRole;
    turn.content = content.toString();
    turn.timestamp = fromReferenceSeconds(timestamp.toDouble());
    turn.isStreaming = streaming.toBool();

    if (!readOptionalString(object, QStringLiteral("error"), turn.error))
        return std::nullopt;

    const QJsonValue attachments = field(object, QStringLiteral("attachments"));
    if (!attachments.isUndefined()) {
        if (!attachments.isArray())
            return std::nullopt;
        // Elements keep their stored order. One unreadable attachment refuses the turn instead of
        // being dropped silently; tool uses below follow the same rule.
        for (const QJsonValue &element : attachments.toArray()) {
            if (!element.isObject())
                return std::nullopt;
            auto attachment = TurnAttachment::fromJson(element.toObject());
            if (!attachment)
                return std::nullopt;
            turn.attachments.append(std::move(*attachment));
        }
    }
    const QJsonValue tools = field(object, QStringLiteral("toolUses"));
    if (!tools.isUndefined()) {
        if (!tools.isArray())
            return std::nullopt;
        for (const QJsonValue &element : tools.toArray()) {
            if (!element.isObject())
                return std::nullopt;
            auto record = ToolUseRecord::fromJson(element.toObject());
            if (!record)
                return std::nullopt;
            turn.toolUses.append(std::move(*record));
        }
    }

    if (!readOptionalString(object, QStringLiteral("thinking"), turn.thinking))
        return std::nullopt;

    const QJsonValue reasoning = field(object, QStringLiteral("reasoning"));
    if (!reasoning.isUndefined()) {
        // For a value that is no array, toArray returns an empty one: the loop is skipped and
        // readable stays false.
        bool readable = reasoning.isArray();
        for (const QJsonValue &element : reasoning.toArray()) {
            const auto block = element.isObject() ? ai::ReasoningBlock::fromJson(element.toObject()) : std::nullopt;
            if (!block) {
                readable = false;
                break;
            }
            turn.reasoning.append(*block);
        }
        if (!readable) {
            // Blocks read before the bad one are dropped as well. If the second of three fails,
            // the first is already in the list, and keeping it would pass off a fragment as the
            // complete reasoning.
            turn.reasoning.clear();
            turn.reasoningUnreadable = true;
        }
    }

    const QJsonValue metadata = field(object, QStringLiteral("metadata"));
    if (!metadata.isUndefined()) {
        if (!metadata.isObject())
            return std::nullopt;
        const QJsonObject meta = metadata.toObject();
        for (auto it = meta.begin(); it != meta.end(); ++it) {
            // Values must be strings. A number or null inside metadata fails the turn, as field is
            // not applied to these entries.
            if (!it.value().isString())
                return std::nullopt;
            turn.metadata.insert(it.key(), it.value().toString());
        }
    } else {
        // Older lines kept the invoked skill in a key of its own.
        const QJsonValue skill = field(object, QStringLiteral("skill"));
        // A skill of another type is ignored rather than failing the turn. A string ends up under
        // the same metadata key that newer lines use.
        if (skill.isString())
            turn.metadata.insert(QStringLiteral("skill"), skill.toString());
    }
    return turn;
}

QByteArray Turn::toJsonLine() const
{
    // The compact form has no line breaks between tokens, and those inside strings are written as
    // escapes, so the object stays on one line whatever the content holds.
    QByteArray json = QJsonDocument(toJson()).toJson(QJsonDocument::Compact);
    // "/" occurs only inside strings in JSON text, so escaping every one is
    // safe and gives the escaped form readers of these files expect.
    json.replace('/', "\\/");
    // Reading needs no reverse step: a JSON parser turns the escaped slash back into "/", so "a/b"
    // survives the round trip.
    return json;
}

std::optional<Turn> Turn::fromJsonLine(const QByteArray &line)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    // An array at the top level parses without an error, so the isObject test is needed besides
    // the error code. An empty line fails as a parse error.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return fromJson(document.object());
}

} // namespace vesk::agent
