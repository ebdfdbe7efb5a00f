#include "quiz/QuizContent.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <cmath>
#include <limits>

namespace vesk {

QuizContentError::QuizContentError(Kind kind, QStringList codingPath, QString description)
    : VeskError(std::move(description)), m_kind(kind), m_codingPath(std::move(codingPath))
{
}

namespace {

// ---- writing ---------------------------------------------------------------
// QJsonObject sorts its keys, but the stored form has a fixed member order,
// so the object text is assembled here; strings and numbers still go through
// QJsonDocument so their escaping and formatting are Qt's.

void appendString(QByteArray &out, const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    out += QByteArrayView(array).sliced(1, array.size() - 2); // strip [ ]
}

void appendDouble(QByteArray &out, double value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    out += QByteArrayView(array).sliced(1, array.size() - 2);
}

void appendKey(QByteArray &out, const char *key, bool &first)
{
    if (!first)
        out += ',';
    first = false;
    out += '"';
    out += key;
    out += "\":";
}

void appendStringList(QByteArray &out, const QStringList &list)
{
    out += '[';
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i)
            out += ',';
        appendString(out, list[i]);
    }
    out += ']';
}

void writePayload(QByteArray &out, const ClozeContent &c)
{
    bool first = true;
    appendKey(out, "text", first);
    appendString(out, c.text);
    if (c.hint) {
        appendKey(out, "hint", first);
        appendString(out, *c.hint);
    }
}

void writePayload(QByteArray &out, const ChoiceContent &c)
{
    bool first = true;
    appendKey(out, "question", first);
    appendString(out, c.question);
    appendKey(out, "choices", first);
    appendStringList(out, c.choices);
    appendKey(out, "correctIndex", first);
    out += QByteArray::number(c.correctIndex);
    if (c.explanation) {
        appendKey(out, "explanation", first);
        appendString(out, *c.explanation);
    }
}

void writePayload(QByteArray &out, const FlashcardContent &c)
{
    bool first = true;
    appendKey(out, "front", first);
    appendString(out, c.front);
    appendKey(out, "back", first);
    appendString(out, c.back);
}

void writePayload(QByteArray &out, const OcclusionContent &c)
{
    bool first = true;
    appendKey(out, "imageURL", first);
    appendString(out, c.imageURL);
    appendKey(out, "masks", first);
    out += '[';
    for (qsizetype i = 0; i < c.masks.size(); ++i) {
        if (i)
            out += ',';
        out += '{';
        bool firstEntry = true;
        for (auto it = c.masks[i].cbegin(); it != c.masks[i].cend(); ++it) {
            if (!std::isfinite(it.value())) {
                throw QuizContentError(QuizContentError::Kind::invalidValue,
                                       {QStringLiteral("data"), QStringLiteral("masks"),
                                        QString::number(i), it.key()},
                                       QStringLiteral("Mask value is not a finite number"));
            }
            if (!firstEntry)
                out += ',';
            firstEntry = false;
            appendString(out, it.key());
            out += ':';
            appendDouble(out, it.value());
        }
        out += '}';
    }
    out += ']';
    appendKey(out, "labels", first);
    appendStringList(out, c.labels);
}

void writePayload(QByteArray &out, const MatchingContent &c)
{
    bool first = true;
    appendKey(out, "pairs", first);
    out += '[';
    for (qsizetype i = 0; i < c.pairs.size(); ++i) {
        if (i)
            out += ',';
        out += "{\"left\":";
        appendString(out, c.pairs[i].left);
        out += ",\"right\":";
        appendString(out, c.pairs[i].right);
        out += '}';
    }
    out += ']';
}

void writePayload(QByteArray &out, const OrderingContent &c)
{
    bool first = true;
    appendKey(out, "prompt", first);
    appendString(out, c.prompt);
    appendKey(out, "items", first);
    appendStringList(out, c.items);
}

// ---- reading ---------------------------------------------------------------

using Kind = QuizContentError::Kind;

QString jsonTypeName(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Bool: return QStringLiteral("a boolean");
    case QJsonValue::Double: return QStringLiteral("a number");
    case QJsonValue::String: return QStringLiteral("a string");
    case QJsonValue::Array: return QStringLiteral("an array");
    case QJsonValue::Object: return QStringLiteral("an object");
    case QJsonValue::Undefined: break;
    }
    return QStringLiteral("nothing");
}

class Reader
{
public:
    explicit Reader(QStringList path) : m_path(std::move(path)) {}

    [[noreturn]] void missing(const QString &key) const
    {
        throw QuizContentError(Kind::keyNotFound, m_path + QStringList{key},
                               QStringLiteral("No value for key '%1'").arg(key));
    }
    [[noreturn]] void mismatch(const QStringList &path, const char *expected, const QJsonValue &found) const
    {
        throw QuizContentError(Kind::typeMismatch, path,
                               QStringLiteral("Expected %1 but found %2")
                                   .arg(QLatin1String(expected), jsonTypeName(found)));
    }

    QJsonValue required(const QJsonObject &object, const QString &key) const
    {
        const auto it = object.constFind(key);
        if (it == object.constEnd())
            missing(key);
        return it.value();
    }

    QString string(const QJsonObject &object, const QString &key) const
    {
        const QJsonValue v = required(object, key);
        if (!v.isString())
            mismatch(m_path + QStringList{key}, "a string", v);
        return v.toString();
    }

    std::optional<QString> optionalString(const QJsonObject &object, const QString &key) const
    {
        const QJsonValue v = object.value(key);
        if (v.isUndefined() || v.isNull())
            return std::nullopt;
        if (!v.isString())
            mismatch(m_path + QStringList{key}, "a string", v);
        return v.toString();
    }

    qint64 integer(const QJsonObject &object, const QString &key) const
    {
        const QJsonValue v = required(object, key);
        if (!v.isDouble())
            mismatch(m_path + QStringList{key}, "an integer", v);
        // toInteger gives its default for a number with a fraction or out of
        // range; asking with two defaults tells that apart from a real value.
        const qint64 a = v.toInteger(0);
        if (a == 0 && v.toInteger(1) == 1)
            mismatch(m_path + QStringList{key}, "an integer", v);
        return a;
    }

    QJsonArray array(const QJsonObject &object, const QString &key) const
    {
        const QJsonValue v = required(object, key);
        if (!v.isArray())
            mismatch(m_path + QStringList{key}, "an array", v);
        return v.toArray();
    }

    QJsonObject object(const QJsonObject &object, const QString &key) const
    {
        const QJsonValue v = required(object, key);
        if (!v.isObject())
            mismatch(m_path + QStringList{key}, "an object", v);
        return v.toObject();
    }

    QStringList stringList(const QJsonObject &object, const QString &key) const
    {
        const QJsonArray a = array(object, key);
        QStringList out;
        out.reserve(a.size());
        qsizetype i = 0;
        for (const QJsonValue &v : a) {
            if (!v.isString())
                mismatch(m_path + QStringList{key, QString::number(i)}, "a string", v);
            out.append(v.toString());
            ++i;
        }
        return out;
    }

    const QStringList &path() const { return m_path; }

private:
    QStringList m_path;
};

QuizContent readPayload(QuizType type, const QJsonObject &data)
{
    const Reader r({QStringLiteral("data")});
    switch (type) {
    case QuizType::cloze:
        return ClozeContent{r.string(data, QStringLiteral("text")),
                            r.optionalString(data, QStringLiteral("hint"))};
    case QuizType::choice: {
        ChoiceContent c;
        c.question = r.string(data, QStringLiteral("question"));
        c.choices = r.stringList(data, QStringLiteral("choices"));
        c.correctIndex = r.integer(data, QStringLiteral("correctIndex"));
        c.explanation = r.optionalString(data, QStringLiteral("explanation"));
        return c;
    }
    case QuizType::flashcard:
        return FlashcardContent{r.string(data, QStringLiteral("front")),
                                r.string(data, QStringLiteral("back"))};
    case QuizType::occlusion: {
        OcclusionContent c;
        c.imageURL = r.string(data, QStringLiteral("imageURL"));
        const QJsonArray masks = r.array(data, QStringLiteral("masks"));
        for (qsizetype i = 0; i < masks.size(); ++i) {
            const QStringList maskPath{QStringLiteral("data"), QStringLiteral("masks"), QString::number(i)};
            if (!masks[i].isObject())
                r.mismatch(maskPath, "an object", masks[i]);
            const QJsonObject m = masks[i].toObject();
            QMap<QString, double> map;
            for (auto it = m.constBegin(); it != m.constEnd(); ++it) {
                if (!it.value().isDouble())
                    r.mismatch(maskPath + QStringList{it.key()}, "a number", it.value());
                map.insert(it.key(), it.value().toDouble());
            }
            c.masks.append(map);
        }
        c.labels = r.stringList(data, QStringLiteral("labels"));
        return c;
    }
    case QuizType::matching: {
        MatchingContent c;
        const QJsonArray pairs = r.array(data, QStringLiteral("pairs"));
        for (qsizetype i = 0; i < pairs.size(); ++i) {
            const QStringList pairPath{QStringLiteral("data"), QStringLiteral("pairs"), QString::number(i)};
            if (!pairs[i].isObject())
                r.mismatch(pairPath, "an object", pairs[i]);
            const Reader pr(pairPath);
            const QJsonObject p = pairs[i].toObject();
            c.pairs.append({pr.string(p, QStringLiteral("left")), pr.string(p, QStringLiteral("right"))});
        }
        return c;
    }
    case QuizType::ordering:
        return OrderingContent{r.string(data, QStringLiteral("prompt")),
                               r.stringList(data, QStringLiteral("items"))};
    }
    return QuizContent::placeholder();
}

} // namespace

QByteArray QuizContent::toJson() const
{
    QByteArray out;
    out += "{\"type\":";
    appendString(out, toRawValue(type()));
    out += ",\"data\":{";
    std::visit([&out](const auto &payload) { writePayload(out, payload); }, m_payload);
    out += "}}";
    return out;
}

QuizContent QuizContent::fromJsonObject(const QJsonObject &object)
{
    const Reader top({});
    const QString typeText = top.string(object, QStringLiteral("type"));
    const std::optional<QuizType> type = quizTypeFromRawValue(typeText);
    if (!type) {
        throw QuizContentError(Kind::dataCorrupted, {QStringLiteral("type")},
                               QStringLiteral("Unknown quiz type '%1'").arg(typeText));
    }
    return readPayload(*type, top.object(object, QStringLiteral("data")));
}

QuizContent QuizContent::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError) {
        throw QuizContentError(Kind::dataCorrupted, {},
                               QStringLiteral("The content is not valid JSON: %1").arg(error.errorString()));
    }
    if (!document.isObject())
        throw QuizContentError(Kind::typeMismatch, {}, QStringLiteral("Expected an object at the top level"));
    return fromJsonObject(document.object());
}

QuizContent QuizContent::placeholder()
{
    return FlashcardContent{QStringLiteral("?"), QStringLiteral("?")};
}

namespace {

size_t hashPayload(const ClozeContent &c, size_t seed)
{
    return qHashMulti(seed, c.text, c.hint.has_value(), c.hint.value_or(QString()));
}
size_t hashPayload(const ChoiceContent &c, size_t seed)
{
    return qHashMulti(seed, c.question, c.choices, c.correctIndex, c.explanation.has_value(),
                      c.explanation.value_or(QString()));
}
size_t hashPayload(const FlashcardContent &c, size_t seed) { return qHashMulti(seed, c.front, c.back); }
size_t hashPayload(const OcclusionContent &c, size_t seed)
{
    size_t h = qHashMulti(seed, c.imageURL, c.labels);
    for (const auto &mask : c.masks) {
        for (auto it = mask.cbegin(); it != mask.cend(); ++it)
            h = qHashMulti(h, it.key(), it.value());
    }
    return h;
}
size_t hashPayload(const MatchingContent &c, size_t seed)
{
    size_t h = seed;
    for (const auto &pair : c.pairs)
        h = qHashMulti(h, pair.left, pair.right);
    return h;
}
size_t hashPayload(const OrderingContent &c, size_t seed) { return qHashMulti(seed, c.prompt, c.items); }

} // namespace

size_t qHash(const QuizContent &content, size_t seed)
{
    const size_t withCase = qHashMulti(seed, int(content.type()));
    return std::visit([withCase](const auto &p) { return hashPayload(p, withCase); }, content.payload());
}

} // namespace vesk
