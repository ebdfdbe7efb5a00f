/*
 * Turns quiz card content into its stored JSON text and back. Writing assembles the object text by
 * hand to keep the member order fixed, with one overload for each payload type picked by
 * std::visit. Reading has two paths to the same result: a strict reader that walks the UTF-16 text
 * directly and gives up on whatever it does not handle, and a tolerant one over QJsonDocument that
 * throws an error with the path of the failing member. Text input tries the strict path first and
 * falls back to the other, so error reports come from the tolerant path alone. The hash functions
 * at the end mix in the card type before the fields.
 */
#include "quiz/QuizContent.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <bit>
#include <cmath>
#include <limits>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    // A QJsonDocument holds an array or an object, so a lone string is wrapped in an array first.
    // The text a"b becomes ["a\"b"], and dropping one byte at either end leaves the quoted,
    // escaped string.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    out += QByteArrayView(array).sliced(1, array.size() - 2); // strip [ ]
}

// The value must be finite: Qt writes NaN and infinity as null, which would read back as a type
// mismatch. The mask writer checks this before calling.
void appendDouble(QByteArray &out, double value)
{
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    out += QByteArrayView(array).sliced(1, array.size() - 2);
}

// The key is copied without escaping, so it has to be a literal that needs none. The flag belongs
// to one object: it starts true, suppresses the comma before the first member and is cleared here.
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

// The overloads write just the members; toJson supplies the braces around them. The order of the
// calls is the stored order, so moving one changes the text of cards that are otherwise equal.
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
        // Mask keys are data rather than literals, so they go through appendString for escaping
        // and need their own comma flag. QMap iterates in key order, which makes the text the same
        // for equal maps.
        bool firstEntry = true;
        for (auto it = c.masks[i].cbegin(); it != c.masks[i].cend(); ++it) {
            // Tested before the entry is written. A NaN under "w" in the second mask is reported
            // with the path data, masks, 1, w; the half-built text is a local of toJson and is
            // dropped as the exception passes.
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
        // Both members are present in any pair, so the separators can be fixed text and no comma
        // flag is needed.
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

// Typed access to the members of a JSON object. The stored path is the position of that object in
// the card and is put in front of the key when an accessor throws, so an accessor that returns has
// checked the type of its value.
class Reader
{
public:
    explicit Reader(QStringList path) : m_path(std::move(path)) {}

    [[noreturn]] void missing(const QString &key) const
    {
        throw QuizContentError(Kind::keyNotFound, m_path + QStringList{key},
                               QStringLiteral("No value for key '%1'").arg(key));
    }
    // Takes the whole path instead of a key, because callers also report places deeper than the
    // reader's own, such as one element of a list or one entry of a mask.
    [[noreturn]] void mismatch(const QStringList &path, const char *expected, const QJsonValue &found) const
    {
        throw QuizContentError(Kind::typeMismatch, path,
                               QStringLiteral("Expected %1 but found %2")
                                   .arg(QLatin1String(expected), jsonTypeName(found)));
    }

    QJsonValue required(const QJsonObject &object, const QString &key) const
    {
        // Searching by iterator separates an absent key from one holding null. The first is
        // reported as keyNotFound; the second is returned and then fails the caller's type check
        // as typeMismatch.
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
        // An absent key yields Undefined here, so it and an explicit null both mean no value. An
        // empty string is still a value and is kept.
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
        // For 2.5 the two calls give 0 and 1, so it is rejected. For a real 0 both give 0, and for
        // a real 1 the first call gives 1 and the second is not made.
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
            // The element's index becomes the last path step: a number as the second choice is
            // reported at data, choices, 1.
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

// Expects the object under "data", hence the fixed path prefix. Members are read in declaration
// order, also inside the braced initialisers, which evaluate left to right, so with several bad
// members the first declared one is the one reported.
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
            // All keys of a mask are taken over, not just the known ones, and each value has to be
            // a number; a null is a mismatch here too.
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
            // A reader per pair carries the index in its path, so a missing left side in the
            // fourth pair is reported at data, pairs, 3, left.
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
    // Reached only when the type matches none of the cases above.
    return QuizContent::placeholder();
}

// ---- reading the plain form straight from text -------------------------------
// A strict reader for the form cards are written in. Whatever it is not
// sure of (an unknown or repeated member, "data" before "type", a number
// that is not a short integer, an escape other than the simple ones and a
// non-surrogate \u, a raw control character or byte order mark, a lone
// surrogate, a noncharacter, an occlusion card, malformed text) it gives
// up on, so that what it does return is what QJsonDocument and
// fromJsonObject give.

// The first character at or after p that a string cannot simply copy: '"',
// '\\', a control character or anything from U+D800 up (surrogates,
// noncharacters), else end.
const char16_t *plainRunEnd(const char16_t *p, const char16_t *end)
{
#if defined(__SSE2__)
    // SSE2 has no unsigned 16-bit "less or equal", so it is built from a saturating subtraction: v
    // minus limit is zero exactly when v is at most the limit. With the limit 0x1F, a newline
    // (0x0A) gives 0 and counts as a control character, while 'A' (0x41) gives 0x22 and does not.
    const __m128i quote = _mm_set1_epi16('"');
    const __m128i backslash = _mm_set1_epi16('\\');
    const __m128i control = _mm_set1_epi16(0x1F);
    const __m128i lastPlain = _mm_set1_epi16(static_cast<short>(0xD7FF));
    const __m128i zero = _mm_setzero_si128();
    // A full block of eight characters must remain, so the unaligned load does not read past the
    // end.
    while (end - p >= 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, quote), _mm_cmpeq_epi16(v, backslash)),
                                             _mm_cmpeq_epi16(_mm_subs_epu16(v, control), zero));
        const __m128i plainRange = _mm_cmpeq_epi16(_mm_subs_epu16(v, lastPlain), zero);
        // The byte mask has two bits per character. The range test marks plain characters, so it
        // is inverted and cut back to 16 bits before being joined with the marks for special ones.
        const unsigned bits = unsigned(_mm_movemask_epi8(special)) | (~unsigned(_mm_movemask_epi8(plainRange)) & 0xFFFFu);
        // The lowest set bit belongs to the first special character. A quote at index 3 sets bits
        // 6 and 7, so there are 6 trailing zeros and 6 / 2 = 3.
        if (bits)
            return p + std::countr_zero(bits) / 2;
        p += 8;
    }
#endif
    // Handles the last characters that do not fill a block, or the whole text where SSE2 is not
    // available. Its test has to accept the same characters as the block test above.
    for (; p < end; ++p) {
        const char16_t c = *p;
        if (c == u'"' || c == u'\\' || c < 0x20 || c >= 0xD800)
            return p;
    }
    // The end is not a readable character, so callers compare with it before looking at the
    // result.
    return end;
}

bool isNoncharacter(char32_t c)
{
    // The second test catches the last two code points of every plane: 0x1FFFE & 0xFFFE is 0xFFFE,
    // and so is 0xFFFF & 0xFFFE.
    return (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE;
}

// A cursor over text it does not own, which must stay alive while reading. The methods return
// false or nothing on failure without putting the cursor back, so a failed reader is of no further
// use and the caller starts over with the other path.
class PlainCardReader
{
public:
    explicit PlainCardReader(QStringView text) : m_p(text.utf16()), m_end(text.utf16() + text.size()) {}

    std::optional<QuizContent> card()
    {
        if (!take(u'{'))
            return std::nullopt;
        std::optional<QuizType> type;
        std::optional<QuizContent> content;
        // An empty object skips the loop and is turned down below for having no content.
        bool more = !take(u'}');
        while (more) {
            QStringView name;
            if (!key(name))
                return std::nullopt;
            // The checks on type and content send a repeated member to the last branch. They also
            // make "data" wait for "type", since the payload cannot be read in one pass without
            // knowing its type.
            if (name == u"type" && !type) {
                QString raw;
                if (!string(raw) || !(type = quizTypeFromRawValue(raw)))
                    return std::nullopt;
            } else if (name == u"data" && type && !content) {
                if (!(content = payload(*type)))
                    return std::nullopt;
            } else {
                return std::nullopt;
            }
            if (!next(more))
                return std::nullopt;
        }
        skipSpace();
        // Anything but white space after the closing brace makes the text malformed, and a card
        // with a type but no data has no content to return.
        if (m_p != m_end || !content)
            return std::nullopt;
        return content;
    }

private:
    void skipSpace()
    {
        while (m_p < m_end && (*m_p == u' ' || *m_p == u'\n' || *m_p == u'\r' || *m_p == u'\t'))
            ++m_p;
    }
    bool take(char16_t c)
    {
        // White space is skipped in front of the character, so this suits brackets, commas, colons
        // and opening quotes, but not the inside of a string.
        skipSpace();
        if (m_p < m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }
    // After a member or element: ',' (more follow) or the closing bracket.
    bool next(bool &more, char16_t close = u'}')
    {
        // The assignment is also the return value, true. After a comma the caller's loop runs
        // again and expects another item, so a trailing comma as in ["a",] fails there.
        if (take(u','))
            return more = true;
        more = false;
        return take(close);
    }

    // A member name without escapes, and its ':'.
    bool key(QStringView &name)
    {
        if (!take(u'"'))
            return false;
        const char16_t *start = m_p;
        // A name must end at the first character that is not plain. One with an escape is refused
        // even if it would decode to a known name. The view points into the source text, so
        // nothing is copied.
        const char16_t *stop = plainRunEnd(m_p, m_end);
        if (stop == m_end || *stop != u'"')
            return false;
        name = QStringView(start, stop);
        m_p = stop + 1;
        return take(u':');
    }

    bool string(QString &out)
    {
        if (!take(u'"'))
            return false;
        // Marks the start of the stretch not yet copied, while the cursor moves ahead of it.
        // Accepted surrogate pairs and characters from U+E000 up move just the cursor, so they are
        // copied together with their neighbours; an escape ends the stretch and a new one starts
        // after it.
        const char16_t *run = m_p;
        for (;;) {
            const char16_t *stop = plainRunEnd(m_p, m_end);
            if (stop == m_end)
                return false;
            const char16_t c = *stop;
            if (c == u'"') {
                append(out, run, stop);
                m_p = stop + 1;
                return true;
            }
            if (c == u'\\') {
                append(out, run, stop);
                if (!escape(out, stop + 1))
                    return false;
                run = m_p;
                continue;
            }
            // A high surrogate is accepted only with a low one right behind it, and both are
            // stepped over together: D83D DE00 is U+1F600.
            if (c >= 0xD800 && c <= 0xDBFF && stop + 1 < m_end && stop[1] >= 0xDC00 && stop[1] <= 0xDFFF) {
                if (isNoncharacter(QChar::surrogateToUcs4(c, stop[1])))
                    return false;
                m_p = stop + 2;
                continue;
            }
            // Qt drops a byte order mark at the start of a string.
            if (c >= 0xE000 && !isNoncharacter(c) && c != 0xFEFF) {
                m_p = stop + 1;
                continue;
            }
            return false; // control character, lone surrogate, noncharacter
        }
    }
    static void append(QString &out, const char16_t *from, const char16_t *to)
    {
        // For "" nothing is copied and the output stays as the caller passed it, a
        // default-constructed string, which Qt compares equal to an empty one.
        if (to == from)
            return;
        // The first stretch is built in one go at its exact length, so a string without escapes
        // needs no growing.
        if (out.isEmpty())
            out = QString(reinterpret_cast<const QChar *>(from), to - from);
        else
            out.append(reinterpret_cast<const QChar *>(from), to - from);
    }
    // The escape whose letter is at p.
    bool escape(QString &out, const char16_t *p)
    {
        if (p == m_end)
            return false;
        char16_t c = 0;
        switch (*p) {
        case u'"': c = u'"'; break;
        case u'\\': c = u'\\'; break;
        case u'/': c = u'/'; break;
        case u'b': c = u'\b'; break;
        case u'f': c = u'\f'; break;
        case u'n': c = u'\n'; break;
        case u'r': c = u'\r'; break;
        case u't': c = u'\t'; break;
        case u'u': {
            // The letter u and its four digits must all lie before the end, which makes the reads
            // of p[1] to p[4] valid.
            if (m_end - p < 5)
                return false;
            char32_t value = 0;
            for (int i = 1; i <= 4; ++i) {
                const char16_t h = p[i];
                const int digit = h >= u'0' && h <= u'9' ? h - u'0'
                                  : h >= u'a' && h <= u'f' ? h - u'a' + 10
                                  : h >= u'A' && h <= u'F' ? h - u'A' + 10
                                                          : -1;
                if (digit < 0)
                    return false;
                value = value * 16 + char32_t(digit);
            }
            // Surrogates written as escapes are refused even when two of them form a valid pair;
            // such text goes to QJsonDocument.
            if (value == 0 || (value >= 0xD800 && value <= 0xDFFF) || isNoncharacter(value))
                return false;
            out.append(QChar(char16_t(value)));
            m_p = p + 5;
            return true;
        }
        default:
            return false;
        }
        out.append(QChar(c));
        m_p = p + 1;
        return true;
    }

    bool null()
    {
        skipSpace();
        // What follows the word is not checked here: in nullx the x is neither a comma nor a
        // closing bracket, so the next step refuses it.
        if (m_end - m_p >= 4 && QStringView(m_p, 4) == u"null") {
            m_p += 4;
            return true;
        }
        return false;
    }
    bool optionalString(std::optional<QString> &out)
    {
        if (null()) {
            out.reset();
            return true;
        }
        // The value is created before reading, so "" gives a present, empty string rather than
        // none.
        out.emplace();
        return string(*out);
    }
    bool stringList(QStringList &out)
    {
        if (!take(u'['))
            return false;
        bool more = !take(u']');
        while (more) {
            QString item;
            if (!string(item))
                return false;
            out.append(std::move(item));
            if (!next(more, u']'))
                return false;
        }
        return true;
    }
    // A short integer: "0" or up to 15 digits without a leading zero,
    // optionally negative (not "-0").
    bool integer(qint64 &out)
    {
        skipSpace();
        const char16_t *p = m_p;
        const bool negative = p < m_end && *p == u'-';
        if (negative)
            ++p;
        const char16_t *digits = p;
        qint64 value = 0;
        // Up to 16 digits are taken, one more than allowed, so that a number that is too long
        // shows up in the count. Sixteen digits still fit in qint64, so the sum cannot overflow.
        while (p < m_end && *p >= u'0' && *p <= u'9' && p - digits < 16)
            value = value * 10 + (*p++ - u'0');
        const qsizetype count = p - digits;
        // The 15-digit limit keeps values below 2^53, where a double is exact as well. 012 has a
        // count of 3 and a leading zero and is refused; -12 passes.
        if (count == 0 || count > 15 || (count > 1 && *digits == u'0') || (negative && value == 0))
            return false;
        // Numbers such as 1.0 or 1e3 are left to the other path, which accepts them if their value
        // is whole.
        if (p < m_end && (*p == u'.' || *p == u'e' || *p == u'E' || (*p >= u'0' && *p <= u'9')))
            return false;
        out = negative ? -value : value;
        m_p = p;
        return true;
    }

    // The members of an object: `member` reads the value of each name and
    // says whether it could; each name is read once.
    template <class Member>
    bool object(std::initializer_list<std::u16string_view> names, unsigned required, Member member)
    {
        if (!take(u'{'))
            return false;
        // One bit per known name, in the order of the list. With "text" and "hint" and a required
        // mask of 0b1, an object holding just "hint" ends with 0b10; 0b10 & 0b1 is 0, so it is
        // refused.
        unsigned seen = 0;
        bool more = !take(u'}');
        while (more) {
            QStringView name;
            if (!key(name))
                return false;
            unsigned index = 0;
            for (const std::u16string_view known : names) {
                if (name == QStringView(known.data(), qsizetype(known.size())))
                    break;
                ++index;
            }
            // The order matters: an unknown name is caught before its index is used as a shift,
            // and a repeated one before its value is read into a field already filled.
            if (index == names.size() || (seen & (1u << index)) || !member(index))
                return false;
            seen |= 1u << index;
            if (!next(more))
                return false;
        }
        return (seen & required) == required;
    }

    // A payload object read into content by `member` (content, index of
    // the name).
    template <class Content, class Member>
    std::optional<QuizContent> members(Content content, std::initializer_list<std::u16string_view> names,
                                       unsigned required, const Member &member)
    {
        // The callback fills the local content by reference, and it is moved into the result only
        // after the whole object has been read.
        if (!object(names, required, [&](unsigned i) { return member(content, i); }))
            return std::nullopt;
        return QuizContent(std::move(content));
    }

    // The order of names, the bits of the mask and the index tested in the callback must agree.
    // For a choice card 0b111 requires the first three names, and "explanation", at index 3, may
    // be absent.
    std::optional<QuizContent> payload(QuizType type)
    {
        switch (type) {
        case QuizType::cloze:
            return members(ClozeContent{}, {u"text", u"hint"}, 0b1, [&](ClozeContent &c, unsigned i) {
                return i == 0 ? string(c.text) : optionalString(c.hint);
            });
        case QuizType::choice:
            return members(ChoiceContent{}, {u"question", u"choices", u"correctIndex", u"explanation"}, 0b111,
                           [&](ChoiceContent &c, unsigned i) {
                               switch (i) {
                               case 0: return string(c.question);
                               case 1: return stringList(c.choices);
                               case 2: return integer(c.correctIndex);
                               default: return optionalString(c.explanation);
                               }
                           });
        case QuizType::flashcard:
            return members(FlashcardContent{}, {u"front", u"back"}, 0b11, [&](FlashcardContent &c, unsigned i) {
                return i == 0 ? string(c.front) : string(c.back);
            });
        case QuizType::matching:
            return members(MatchingContent{}, {u"pairs"}, 0b1, [&](MatchingContent &c, unsigned) {
                if (!take(u'['))
                    return false;
                bool more = !take(u']');
                while (more) {
                    MatchingContent::Pair pair;
                    if (!object({u"left", u"right"}, 0b11, [&](unsigned i) {
                            return i == 0 ? string(pair.left) : string(pair.right);
                        }))
                        return false;
                    c.pairs.append(std::move(pair));
                    if (!next(more, u']'))
                        return false;
                }
                return true;
            });
        case QuizType::ordering:
            return members(OrderingContent{}, {u"prompt", u"items"}, 0b11, [&](OrderingContent &c, unsigned i) {
                return i == 0 ? string(c.prompt) : stringList(c.items);
            });
        case QuizType::occlusion:
            break; // masks hold arbitrary numbers: left to QJsonDocument
        }
        // An occlusion card ends here, which makes fromJsonText fall back to fromJson.
        return std::nullopt;
    }

    const char16_t *m_p;
    const char16_t *m_end;
};

} // namespace

QByteArray QuizContent::toJson() const
{
    QByteArray out;
    out += "{\"type\":";
    appendString(out, toRawValue(type()));
    out += ",\"data\":{";
    // The type text comes from the variant's index and the visit from the same variant, so the two
    // cannot disagree. This relies on QuizType listing its values in the order of the variant's
    // cases.
    std::visit([&out](const auto &payload) { writePayload(out, payload); }, m_payload);
    out += "}}";
    return out;
}

QuizContent QuizContent::fromJsonObject(const QJsonObject &object)
{
    // The empty path makes errors at this level name just the member, "type" or "data". The type
    // is read first, so an unknown one is reported even if "data" is missing as well.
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
    // Valid JSON may also be an array. Without this check it would turn into an empty object and
    // be reported as a missing "type".
    if (!document.isObject())
        throw QuizContentError(Kind::typeMismatch, {}, QStringLiteral("Expected an object at the top level"));
    return fromJsonObject(document.object());
}

QuizContent QuizContent::fromJsonText(QStringView json)
{
    // A failed first attempt says nothing about the cause, so malformed text is read a second time
    // by fromJson, which throws the detailed error.
    if (std::optional<QuizContent> content = fromPlainJsonText(json))
        return std::move(*content);
    return fromJson(json.toUtf8());
}

std::optional<QuizContent> QuizContent::fromPlainJsonText(QStringView json)
{
    // The strings in the result are copies, so it does not depend on the text after the call.
    return PlainCardReader(json).card();
}

QuizContent QuizContent::placeholder()
{
    return FlashcardContent{QStringLiteral("?"), QStringLiteral("?")};
}

namespace {

size_t hashPayload(const ClozeContent &c, size_t seed)
{
    // Whether there is a hint is hashed separately, because equality tells an absent hint from an
    // empty one and value_or alone would merge them.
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
    // Entries are chained in mask order and then key order. Boundaries between masks are not mixed
    // in, so {x:1},{y:2} and {x:1,y:2} hash alike; equality still separates them.
    size_t h = qHashMulti(seed, c.imageURL, c.labels);
    for (const auto &mask : c.masks) {
        for (auto it = mask.cbegin(); it != mask.cend(); ++it)
            h = qHashMulti(h, it.key(), it.value());
    }
    return h;
}
size_t hashPayload(const MatchingContent &c, size_t seed)
{
    // With no pairs the seed is returned as it came, already carrying the card type from qHash.
    size_t h = seed;
    for (const auto &pair : c.pairs)
        h = qHashMulti(h, pair.left, pair.right);
    return h;
}
size_t hashPayload(const OrderingContent &c, size_t seed) { return qHashMulti(seed, c.prompt, c.items); }

} // namespace

size_t qHash(const QuizContent &content, size_t seed)
{
    // Without the type in the seed, a flashcard with front "a" and back "b" and a matching card
    // with the single pair "a", "b" would go through the same computation and collide.
    const size_t withCase = qHashMulti(seed, int(content.type()));
    return std::visit([withCase](const auto &p) { return hashPayload(p, withCase); }, content.payload());
}

} // namespace vesk
