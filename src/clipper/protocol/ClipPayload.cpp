#include "clipper/protocol/ClipPayload.h"

#include <QSet>

#include <array>
#include <cstring>

#include <functional>

namespace vesk {

qsizetype ClipBytes::characterCount() const
{
    qsizetype count = 0;
    for (const char c : view())
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

ClipBytes ClipBytes::fromText(const QString &text)
{
    ClipBytes bytes;
    bytes.owner = text.toUtf8();
    bytes.size = bytes.owner.size();
    return bytes;
}

namespace clip_json {

struct Failure
{
    QString description;
};

// One pass over the body; every call either consumes a whole JSON value
// or throws Failure (caught at the entry, never leaves this file).
class Reader
{
public:
    Reader(const QByteArray &buffer, qsizetype offset) : m_buffer(buffer), m_data(buffer.constData()), m_pos(offset),
                                                         m_end(buffer.size())
    {
    }

    [[noreturn]] void fail(const QString &what) const
    {
        throw Failure{what + QStringLiteral(" at byte ") + QString::number(m_pos)};
    }

    void skipByteOrderMark()
    {
        if (m_end - m_pos >= 3 && uchar(m_data[m_pos]) == 0xEF && uchar(m_data[m_pos + 1]) == 0xBB
            && uchar(m_data[m_pos + 2]) == 0xBF)
            m_pos += 3;
    }

    void skipSpace()
    {
        while (m_pos < m_end) {
            const char c = m_data[m_pos];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_pos;
        }
    }

    [[nodiscard]] char peek()
    {
        skipSpace();
        if (m_pos >= m_end)
            fail(QStringLiteral("Unexpected end of data"));
        return m_data[m_pos];
    }

    void expectEnd()
    {
        skipSpace();
        if (m_pos != m_end)
            fail(QStringLiteral("Unexpected data after the object"));
    }

    // An object's members: `member(key)` must consume the value.
    void readObject(int depth, const std::function<void(const QByteArray &key)> &member)
    {
        if (depth > kMaxClipJSONDepth)
            fail(QStringLiteral("Nesting too deep"));
        if (peek() != '{')
            fail(QStringLiteral("Expected an object"));
        ++m_pos;
        if (peek() == '}') {
            ++m_pos;
            return;
        }
        for (;;) {
            if (peek() != '"')
                fail(QStringLiteral("Expected a key"));
            const ClipBytes key = readString();
            if (peek() != ':')
                fail(QStringLiteral("Expected ':'"));
            ++m_pos;
            member(key.view().toByteArray());
            const char next = peek();
            ++m_pos;
            if (next == '}')
                return;
            if (next != ',')
                fail(QStringLiteral("Expected ',' or '}'"));
        }
    }

    void readArray(int depth, const std::function<void()> &element)
    {
        if (depth > kMaxClipJSONDepth)
            fail(QStringLiteral("Nesting too deep"));
        if (peek() != '[')
            fail(QStringLiteral("Expected an array"));
        ++m_pos;
        if (peek() == ']') {
            ++m_pos;
            return;
        }
        for (;;) {
            element();
            const char next = peek();
            ++m_pos;
            if (next == ']')
                return;
            if (next != ',')
                fail(QStringLiteral("Expected ',' or ']'"));
        }
    }

    // True (and consumed) when the next value is null.
    bool takeNull()
    {
        if (peek() != 'n')
            return false;
        literal("null");
        return true;
    }

    ClipBytes readString()
    {
        if (peek() != '"')
            fail(QStringLiteral("Expected a string"));
        const qsizetype start = ++m_pos;
        bool escaped = false;
        for (;;) {
            if (m_pos >= m_end)
                fail(QStringLiteral("Unterminated string"));
            // Eight plain ASCII bytes at a time: none a quote, a backslash,
            // a control character or the start of a multi-byte sequence.
            while (m_end - m_pos >= 8) {
                quint64 word;
                std::memcpy(&word, m_data + m_pos, 8);
                constexpr quint64 ones = 0x0101010101010101ULL;
                constexpr quint64 highs = 0x8080808080808080ULL;
                const auto hasZero = [](quint64 v) { return (v - ones) & ~v & highs; };
                const quint64 special = hasZero(word ^ (ones * '"')) | hasZero(word ^ (ones * '\\'))
                                        | ((word - ones * 0x20) & ~word & highs) | (word & highs);
                if (special)
                    break;
                m_pos += 8;
            }
            if (m_pos >= m_end)
                fail(QStringLiteral("Unterminated string"));
            const uchar c = uchar(m_data[m_pos]);
            if (c == '"')
                break;
            if (c == '\\') {
                escaped = true;
                m_pos += 2; // the escape's letter is checked when it is resolved
                continue;
            }
            if (c < 0x20)
                fail(QStringLiteral("Control character in a string"));
            if (c < 0x80) {
                ++m_pos;
                continue;
            }
            checkUtf8Sequence();
        }
        const qsizetype size = m_pos - start;
        ++m_pos;
        if (!escaped)
            return ClipBytes{m_buffer, start, size};
        QByteArray resolved = unescape(start, start + size);
        const qsizetype length = resolved.size();
        return ClipBytes{std::move(resolved), 0, length};
    }

    // A number's text, checked against the JSON grammar.
    QByteArrayView readNumber()
    {
        (void)peek();
        const qsizetype start = m_pos;
        if (m_pos < m_end && m_data[m_pos] == '-')
            ++m_pos;
        if (m_pos >= m_end || !isDigit(m_data[m_pos]))
            fail(QStringLiteral("Invalid number"));
        if (m_data[m_pos] == '0')
            ++m_pos;
        else
            while (m_pos < m_end && isDigit(m_data[m_pos]))
                ++m_pos;
        if (m_pos < m_end && m_data[m_pos] == '.') {
            ++m_pos;
            if (m_pos >= m_end || !isDigit(m_data[m_pos]))
                fail(QStringLiteral("Invalid number"));
            while (m_pos < m_end && isDigit(m_data[m_pos]))
                ++m_pos;
        }
        if (m_pos < m_end && (m_data[m_pos] == 'e' || m_data[m_pos] == 'E')) {
            ++m_pos;
            if (m_pos < m_end && (m_data[m_pos] == '+' || m_data[m_pos] == '-'))
                ++m_pos;
            if (m_pos >= m_end || !isDigit(m_data[m_pos]))
                fail(QStringLiteral("Invalid number"));
            while (m_pos < m_end && isDigit(m_data[m_pos]))
                ++m_pos;
        }
        return QByteArrayView(m_data + start, m_pos - start);
    }

    // Any value, checked and dropped.
    void skipValue(int depth)
    {
        switch (peek()) {
        case '{':
            readObject(depth + 1, [&](const QByteArray &) { skipValue(depth + 1); });
            return;
        case '[':
            readArray(depth + 1, [&] { skipValue(depth + 1); });
            return;
        case '"':
            (void)readString();
            return;
        case 't':
            literal("true");
            return;
        case 'f':
            literal("false");
            return;
        case 'n':
            literal("null");
            return;
        default:
            (void)readNumber();
        }
    }

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    void literal(const char *word)
    {
        const qsizetype length = qstrlen(word);
        if (m_end - m_pos < length || QByteArrayView(m_data + m_pos, length) != QByteArrayView(word, length))
            fail(QStringLiteral("Invalid literal"));
        m_pos += length;
    }

    // One multi-byte UTF-8 sequence at m_pos (shortest form, no surrogates,
    // at most U+10FFFF).
    void checkUtf8Sequence()
    {
        const uchar lead = uchar(m_data[m_pos]);
        int length = 0;
        uint min = 0;
        uint code = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            min = 0x80;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            min = 0x800;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            min = 0x10000;
            code = lead & 0x07;
        } else {
            fail(QStringLiteral("Invalid UTF-8"));
        }
        if (m_end - m_pos < length)
            fail(QStringLiteral("Invalid UTF-8"));
        for (int i = 1; i < length; ++i) {
            const uchar c = uchar(m_data[m_pos + i]);
            if ((c & 0xC0) != 0x80)
                fail(QStringLiteral("Invalid UTF-8"));
            code = (code << 6) | (c & 0x3F);
        }
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            fail(QStringLiteral("Invalid UTF-8"));
        m_pos += length;
    }

    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    uint readHex4(qsizetype at) const
    {
        if (m_end - at < 4)
            throw Failure{QStringLiteral("Invalid escape at byte ") + QString::number(at)};
        uint value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(m_data[at + i]);
            if (digit < 0)
                throw Failure{QStringLiteral("Invalid escape at byte ") + QString::number(at)};
            value = (value << 4) | uint(digit);
        }
        return value;
    }

    static void appendUtf8(QByteArray &out, uint code)
    {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }

    // The bytes of [from, to) with their escapes resolved; the plain bytes
    // between escapes were checked by readString.
    QByteArray unescape(qsizetype from, qsizetype to) const
    {
        QByteArray out;
        out.reserve(to - from);
        qsizetype i = from;
        while (i < to) {
            const qsizetype plain = i;
            while (i < to && m_data[i] != '\\')
                ++i;
            out.append(m_data + plain, i - plain);
            if (i >= to)
                break;
            const auto bad = [&] { throw Failure{QStringLiteral("Invalid escape at byte ") + QString::number(i)}; };
            if (i + 1 >= to)
                bad();
            const char letter = m_data[i + 1];
            switch (letter) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                if (i + 6 > to)
                    bad();
                uint code = readHex4(i + 2);
                i += 6;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (i + 6 > to || m_data[i] != '\\' || m_data[i + 1] != 'u')
                        bad();
                    const uint low = readHex4(i + 2);
                    if (low < 0xDC00 || low > 0xDFFF)
                        bad();
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    i += 6;
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    bad();
                }
                appendUtf8(out, code);
                continue;
            }
            default:
                bad();
            }
            i += 2;
        }
        return out;
    }

    const QByteArray &m_buffer;
    const char *m_data;
    qsizetype m_pos;
    qsizetype m_end;
};

// Each known key of one object may come once.
class KeyOnce
{
public:
    void see(Reader &reader, const QByteArray &key)
    {
        if (m_seen.contains(key))
            reader.fail(QStringLiteral("Duplicate key \"") + QString::fromUtf8(key) + u'"');
        m_seen.insert(key);
    }

private:
    QSet<QByteArray> m_seen;
};

std::optional<QString> optionalString(Reader &reader, const QByteArray &key)
{
    if (reader.takeNull())
        return std::nullopt;
    if (reader.peek() != '"')
        reader.fail(QStringLiteral("\"") + QString::fromUtf8(key) + QStringLiteral("\" must be a string"));
    return reader.readString().toString();
}

std::optional<ClipBytes> optionalBytes(Reader &reader, const QByteArray &key)
{
    if (reader.takeNull())
        return std::nullopt;
    if (reader.peek() != '"')
        reader.fail(QStringLiteral("\"") + QString::fromUtf8(key) + QStringLiteral("\" must be a string"));
    return reader.readString();
}

std::optional<qint64> optionalInteger(Reader &reader, const QByteArray &key)
{
    if (reader.takeNull())
        return std::nullopt;
    const char first = reader.peek();
    if (first != '-' && (first < '0' || first > '9'))
        reader.fail(QStringLiteral("\"") + QString::fromUtf8(key) + QStringLiteral("\" must be an integer"));
    const QByteArrayView text = reader.readNumber();
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    // toLongLong refuses fractions and exponents, and overflow.
    if (!ok)
        reader.fail(QStringLiteral("\"") + QString::fromUtf8(key) + QStringLiteral("\" must be a 64-bit integer"));
    return value;
}

std::optional<QStringList> optionalStrings(Reader &reader, const QByteArray &key, int depth)
{
    if (reader.takeNull())
        return std::nullopt;
    if (reader.peek() != '[')
        reader.fail(QStringLiteral("\"") + QString::fromUtf8(key) + QStringLiteral("\" must be an array of strings"));
    QStringList list;
    reader.readArray(depth + 1, [&] {
        if (reader.peek() != '"')
            reader.fail(QStringLiteral("\"") + QString::fromUtf8(key) + QStringLiteral("\" must hold strings only"));
        list.append(reader.readString().toString());
    });
    return list;
}

BiblioAuthor readAuthor(Reader &reader, int depth)
{
    BiblioAuthor author;
    KeyOnce once;
    reader.readObject(depth, [&](const QByteArray &key) {
        if (key == "given") {
            once.see(reader, key);
            author.given = optionalString(reader, key);
        } else if (key == "family") {
            once.see(reader, key);
            author.family = optionalString(reader, key);
        } else {
            reader.skipValue(depth);
        }
    });
    return author;
}

BiblioPayload readBiblio(Reader &reader, int depth)
{
    BiblioPayload biblio;
    KeyOnce once;
    const std::pair<const char *, std::optional<QString> BiblioPayload::*> texts[] = {
        {"doi", &BiblioPayload::doi},         {"issn", &BiblioPayload::issn},
        {"isbn", &BiblioPayload::isbn},       {"journal", &BiblioPayload::journal},
        {"volume", &BiblioPayload::volume},   {"issue", &BiblioPayload::issue},
        {"pages", &BiblioPayload::pages},     {"publisher", &BiblioPayload::publisher},
        {"cslType", &BiblioPayload::cslType},
    };
    reader.readObject(depth, [&](const QByteArray &key) {
        for (const auto &[name, field] : texts) {
            if (key == name) {
                once.see(reader, key);
                biblio.*field = optionalString(reader, key);
                return;
            }
        }
        if (key == "year") {
            once.see(reader, key);
            biblio.year = optionalInteger(reader, key);
        } else if (key == "authors") {
            once.see(reader, key);
            if (reader.takeNull())
                return;
            if (reader.peek() != '[')
                reader.fail(QStringLiteral("\"authors\" must be an array of objects"));
            QList<BiblioAuthor> authors;
            reader.readArray(depth + 1, [&] {
                if (reader.peek() != '{')
                    reader.fail(QStringLiteral("\"authors\" must hold objects only"));
                authors.append(readAuthor(reader, depth + 2));
            });
            biblio.authors = std::move(authors);
        } else {
            reader.skipValue(depth);
        }
    });
    return biblio;
}

ClipPayload readPayload(Reader &reader)
{
    ClipPayload payload;
    std::optional<QString> type;
    std::optional<QString> url;
    KeyOnce once;
    const std::pair<const char *, std::optional<QString> ClipPayload::*> texts[] = {
        {"title", &ClipPayload::title},
        {"author", &ClipPayload::author},
        {"markdown", &ClipPayload::markdown},
        {"thumbnailURL", &ClipPayload::thumbnailURL},
        {"description", &ClipPayload::description},
        {"cookies", &ClipPayload::cookies},
        {"collectionId", &ClipPayload::collectionId},
        {"embedType", &ClipPayload::embedType},
    };
    const int depth = 1;
    if (reader.peek() != '{')
        reader.fail(QStringLiteral("The body is not a JSON object"));
    reader.readObject(depth, [&](const QByteArray &key) {
        for (const auto &[name, field] : texts) {
            if (key == name) {
                once.see(reader, key);
                payload.*field = optionalString(reader, key);
                return;
            }
        }
        if (key == "type") {
            once.see(reader, key);
            type = optionalString(reader, key);
        } else if (key == "url") {
            once.see(reader, key);
            url = optionalString(reader, key);
        } else if (key == "html") {
            once.see(reader, key);
            payload.html = optionalBytes(reader, key);
        } else if (key == "pdfData") {
            once.see(reader, key);
            payload.pdfData = optionalBytes(reader, key);
        } else if (key == "duration") {
            once.see(reader, key);
            payload.duration = optionalInteger(reader, key);
        } else if (key == "tagOptionIds") {
            once.see(reader, key);
            payload.tagOptionIds = optionalStrings(reader, key, depth);
        } else if (key == "newTags") {
            once.see(reader, key);
            payload.newTags = optionalStrings(reader, key, depth);
        } else if (key == "biblio") {
            once.see(reader, key);
            if (reader.takeNull())
                return;
            if (reader.peek() != '{')
                reader.fail(QStringLiteral("\"biblio\" must be an object"));
            payload.biblio = readBiblio(reader, depth + 1);
        } else {
            reader.skipValue(depth);
        }
    });
    reader.expectEnd();
    if (!type)
        throw Failure{QStringLiteral("Missing string \"type\"")};
    if (!url)
        throw Failure{QStringLiteral("Missing string \"url\"")};
    payload.type = *type;
    payload.url = *url;
    return payload;
}

} // namespace clip_json

std::variant<ClipPayload, ClipDecodeError> decodeClipPayload(const QByteArray &buffer, qsizetype bodyOffset)
{
    try {
        clip_json::Reader reader(buffer, qBound<qsizetype>(0, bodyOffset, buffer.size()));
        reader.skipByteOrderMark();
        return clip_json::readPayload(reader);
    } catch (const clip_json::Failure &failure) {
        return ClipDecodeError{failure.description};
    }
}

std::optional<QByteArray> decodeStrictBase64(QByteArrayView text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    static const auto alphabet = [] {
        std::array<bool, 256> table{};
        for (char c = 'A'; c <= 'Z'; ++c)
            table[uchar(c)] = true;
        for (char c = 'a'; c <= 'z'; ++c)
            table[uchar(c)] = true;
        for (char c = '0'; c <= '9'; ++c)
            table[uchar(c)] = true;
        table[uchar('+')] = true;
        table[uchar('/')] = true;
        return table;
    }();
    qsizetype padding = 0;
    if (!text.isEmpty() && text.back() == '=')
        padding = (text.size() >= 2 && text[text.size() - 2] == '=') ? 2 : 1;
    const char *data = text.data();
    const qsizetype body = text.size() - padding;
    for (qsizetype i = 0; i < body; ++i)
        if (!alphabet[uchar(data[i])])
            return std::nullopt;
    // Qt's decoder accepts what we refused above; the shape is now RFC 4648's.
    auto result = QByteArray::fromBase64Encoding(QByteArray::fromRawData(data, text.size()),
                                                 QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return std::move(result.decoded);
}

} // namespace vesk
