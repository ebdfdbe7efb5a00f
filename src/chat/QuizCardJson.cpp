/*
 * Turns a quiz card into the JSON the page draws and, on request, gives one of its answers.
 * quizCardJson and quizCardAnswer first set the thread's text form, which the helpers below them
 * read, and put it back to Markdown before they return. The order of a shuffled list is neither
 * sent nor stored: both compute it again from the card's hash, so an answer fits the list on show
 * only while the content is the same. Cloze parts are counted alike on both sides for the same
 * reason. Pictures go through a small cache of encoded results.
 */
#include "chat/QuizCardJson.h"

#include "chat/ChatTranscriptModel.h"
#include "platform/markdown/MarkdownRenderer.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>
#include <cmath>

namespace vesk {

namespace {

// A line of plain words needs no Markdown parser: letters, digits, single
// inner spaces and punctuation that neither Markdown nor the autolink
// extension reads, starting with a letter. Its HTML is one paragraph.
bool isPlainLine(QStringView text)
{
    // The first letter rules out list numbers such as "1." and leading blanks, which Markdown
    // takes for structure. The empty test has to come first, as front() and back() need a
    // character.
    if (text.isEmpty() || !text.front().isLetter() || text.back() == u' ')
        return false;
    // ASCII by a table, the rest by Unicode's categories; "www" in any case
    // is looked for on the way (no other character folds to a 'w').
    enum : unsigned char { other, word, space, punctuation };
    // Built at compile time. A character not entered below stays 0, `other`, and sends the line to
    // the parser; that includes the line break and the tab, so text of several lines is never
    // plain.
    static constexpr auto kinds = [] {
        std::array<unsigned char, 128> table{};
        for (int c = '0'; c <= '9'; ++c)
            table[c] = word;
        for (int c = 'a'; c <= 'z'; ++c)
            table[c] = table[c - 'a' + 'A'] = word;
        table[' '] = space;
        for (const char c : {',', '.', ';', ':', '?', '\''})
            table[c] = punctuation;
        return table;
    }();
    bool previousSpace = false;
    int ws = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 128) {
            const unsigned char kind = kinds[u];
            if (kind == other || (kind == space && previousSpace))
                return false;
            previousSpace = kind == space;
            // Setting bit 0x20 turns 'W' (0x57) into 'w' (0x77), so one test serves both cases.
            // The run starts again at any other character: "wwaw" passes, "WwW" does not.
            ws = (u | 0x20) == u'w' ? ws + 1 : 0;
            if (ws == 3)
                return false;
        } else if (c.isLetterOrNumber()) {
            previousSpace = false;
            ws = 0;
        } else {
            // Dashes and curly quotes end here, and so does an emoji: it arrives as two surrogate
            // halves, neither of which is a letter.
            return false;
        }
    }
    return true;
}

// The text with <, >, & and " escaped, appended to `out`. (Qt's own
// escape builds its result a character at a time: a card's 2 KB cost
// microseconds there.)
void appendEscaped(QString &out, QStringView text)
{
    // `from` is the start of the run not yet copied, so text between entities is appended in one
    // piece: "a<b" gives "a", then "&lt;", then the tail "b".
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const char *entity = c == u'<' ? "&lt;" : c == u'>' ? "&gt;" : c == u'&' ? "&amp;" : c == u'"' ? "&quot;" : nullptr;
        if (!entity)
            continue;
        out += text.sliced(from, i - from);
        out += QLatin1StringView(entity);
        from = i + 1;
    }
    out += text.sliced(from);
}

// The dollar signs are not part of `tex`; the class alone tells inline from display.
QString mathSpan(QStringView tex, bool display)
{
    QString out = display ? QStringLiteral("<span class=\"vk-math vk-display\">") : QStringLiteral("<span class=\"vk-math\">");
    appendEscaped(out, tex);
    return out + QStringLiteral("</span>");
}

// Plain text kept as written (spaces too), its math as the renderer marks
// it: "$$…$$" display, "$…$" inline on one line, "\$" no delimiter.
QString inlineHtml(const QString &text)
{
    QString out;
    out.reserve(text.size() + 16);
    // First character not yet written. Nothing is output until a whole formula is found or the
    // text ends, so a dollar sign without a partner needs no undoing.
    qsizetype plainFrom = 0;
    const auto flush = [&](qsizetype to) { appendEscaped(out, QStringView(text).sliced(plainFrom, to - plainFrom)); };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\') {
            // Skips the escaped character but drops nothing: "\$5" comes out with its backslash.
            ++i;
            continue;
        }
        if (text[i] != u'$')
            continue;
        const bool display = i + 1 < text.size() && text[i + 1] == u'$';
        qsizetype end = -1;
        if (display) {
            end = text.indexOf(QStringLiteral("$$"), i + 2);
        } else {
            for (qsizetype j = i + 1; j < text.size(); ++j) {
                const QChar c = text[j];
                if (c == u'\\') { ++j; continue; }
                // Inline math ends at the line, and a backtick stops it too. `end` then stays -1
                // and the opening dollar remains text.
                if (c == u'\n' || c == u'`')
                    break;
                if (c == u'$') { end = j; break; }
            }
        }
        const qsizetype open = display ? 2 : 1;
        // Unclosed or empty math moves on by one character only, so a formula that starts later is
        // still found. "costs $5" comes out unchanged.
        if (end < 0 || end == i + open)
            continue;
        flush(i);
        out += mathSpan(QStringView(text).sliced(i + open, end - i - open), display);
        // For "x $a$ y", i is 2 and end is 4: "x " is flushed and "a" becomes the span. i then
        // stands on the closing dollar, which the loop steps over, and plain text goes on at 5.
        i = end + open - 1;
        plainFrom = i + 1;
    }
    flush(text.size());
    return out;
}

// Components run from 0 to 1, and values beyond are clamped: 0.5 gives 127.5, rounded to 128.
QString cssTriple(QuizAccentColor c)
{
    const auto v = [](double x) { return qBound(0, int(std::lround(x * 255)), 255); };
    return QStringLiteral("%1, %2, %3").arg(v(c.red)).arg(v(c.green)).arg(v(c.blue));
}

// The form the texts of one card take.
thread_local TextForm textForm = TextForm::markdown;

// Plain: the text as it is (the page sets it as text and marks its math).
QString textHtml(const QString &text)
{
    if (textForm == TextForm::plain)
        return text;
    return quizTextHtml(text);
}

// A cloze part is a piece of a sentence. The block renderer would make a paragraph of each, so
// parts get escaping and math marks only.
QString partHtml(const QString &text)
{
    return textForm == TextForm::plain ? text : inlineHtml(text);
}

// Keeps an entry for every text, empty ones too, because answers refer to entries by position.
QJsonArray htmlList(const QStringList &texts)
{
    QJsonArray out;
    for (const QString &t : texts)
        out.append(textHtml(t));
    return out;
}

// Cuts the text at its gaps: "The {{c1::sky}} is" gives the parts "The ", gap c1 and " is". The
// gap carries its name only, not its answer.
QJsonObject clozeData(const ClozeContent &c)
{
    // In "{{c1::Paris::city}}" the captures are "c1" and "Paris"; what follows the second "::" is
    // matched but not used. clozeAnswers must use the same pattern, or its part numbers no longer
    // fit.
    static const QRegularExpression gap(QStringLiteral(R"(\{\{(c\d+)::([^}]*?)(?:::[^}]*)?\}\})"));
    static const QRegularExpression opening(QStringLiteral(R"(\{\{(c\d+)::)"));
    QJsonArray parts;
    qsizetype from = 0;
    for (auto it = gap.globalMatch(c.text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Two gaps side by side get no empty part between them. clozeAnswers counts by the same
        // rule.
        if (m.capturedStart() > from)
            parts.append(QJsonObject{{QStringLiteral("text"), partHtml(c.text.sliced(from, m.capturedStart() - from))}});
        parts.append(QJsonObject{{QStringLiteral("gap"), m.captured(1)}});
        from = m.capturedEnd();
    }
    if (from < c.text.size())
        parts.append(QJsonObject{{QStringLiteral("text"), partHtml(c.text.sliced(from))}});
    // Counts every "{{c1::" start, closed or not. "{{c1::a}} and {{c2::b" has one gap but two
    // openings, so the two numbers differ while a gap is incomplete.
    qsizetype openings = 0;
    for (auto it = opening.globalMatch(c.text); it.hasNext(); it.next())
        ++openings;
    return {{QStringLiteral("parts"), parts},
            {QStringLiteral("hint"), c.hint && !c.hint->isEmpty() ? QJsonValue(textHtml(*c.hint)) : QJsonValue()},
            {QStringLiteral("openings"), openings}};
}

QJsonObject occlusionData(const OcclusionContent &c)
{
    const QuizPageImage image = quizPageImage(c.imageURL);
    QJsonArray masks;
    int outside = 0;
    // A missing value reads as 0, and so does NaN or infinity, which JSON cannot hold.
    const auto value = [](const QMap<QString, double> &m, const char *key) {
        const double v = m.value(QString::fromLatin1(key), 0.0);
        return std::isfinite(v) ? v : 0.0;
    };
    for (const auto &m : c.masks) {
        const double x = value(m, "x"), y = value(m, "y"), w = value(m, "w"), h = value(m, "h");
        // Positions are fractions of the picture, so this counts masks that lie wholly off it: x
        // 0.9 with w 0.3 still shows, x 1.0 does not. A mask with no values also counts, as x + w
        // is 0. Such masks stay in the list, which keeps positions in step with the labels.
        if (x >= 1 || y >= 1 || x + w <= 0 || y + h <= 0)
            ++outside;
        masks.append(QJsonObject{{QStringLiteral("x"), x}, {QStringLiteral("y"), y}, {QStringLiteral("w"), w}, {QStringLiteral("h"), h}});
    }
    // Which masks have a label (not the labels: they are the answers).
    QJsonArray labelled;
    for (const QString &label : c.labels)
        labelled.append(!label.isEmpty());
    return {{QStringLiteral("image"), image.url.isEmpty() ? QJsonValue() : QJsonValue(image.url)},
            {QStringLiteral("imageError"), image.error},
            {QStringLiteral("width"), image.width},
            {QStringLiteral("height"), image.height},
            {QStringLiteral("masks"), masks},
            {QStringLiteral("outside"), outside},
            {QStringLiteral("labelled"), labelled}};
}

// The order a card's list is shown in: fixed for the card (a row drawn
// again shows it the same), never the answer's own order when it has two
// or more entries. shown[i] is the index in the card of the i-th shown.
QList<qsizetype> shownOrder(const QuizContent &card, qsizetype count)
{
    QList<qsizetype> order(count);
    std::iota(order.begin(), order.end(), qsizetype(0));
    // The hash is the only seed, so equal cards give equal orders. How std::shuffle uses the
    // generator is up to the standard library, so an order should not be stored and compared with
    // one from another build.
    std::mt19937 random(quint32(qHash(card)));
    std::shuffle(order.begin(), order.end(), random);
    // A shuffle can leave the list as it was, which would show the answer. Moving the first entry
    // to the end turns 0, 1, 2 into 1, 2, 0.
    if (count >= 2 && std::is_sorted(order.begin(), order.end()))
        std::rotate(order.begin(), order.begin() + 1, order.end());
    return order;
}

// The cloze's gaps with the given name: part index -> the answer's HTML.
QJsonObject clozeAnswers(const ClozeContent &c, const QString &name)
{
    static const QRegularExpression gap(QStringLiteral(R"(\{\{(c\d+)::([^}]*?)(?:::[^}]*)?\}\})"));
    QJsonObject out;
    qsizetype from = 0;
    qsizetype part = 0;
    for (auto it = gap.globalMatch(c.text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedStart() > from)
            ++part;
        // Gaps may share a name, and each gets its entry: "{{c1::a}} or {{c1::b}}" asked for c1
        // gives "0" and "2", since " or " is part 1. An unknown name gives an empty object.
        if (m.captured(1) == name)
            out.insert(QString::number(part), partHtml(m.captured(2)));
        ++part;
        from = m.capturedEnd();
    }
    return out;
}

} // namespace

QString quizTextHtml(const QString &markdown)
{
    if (markdown.isEmpty())
        return {};
    // Needs no escaping: isPlainLine admits none of <, >, & and the double quote. If its table
    // grows, that must stay true.
    if (isPlainLine(markdown))
        return QStringLiteral("<p>") + markdown + QStringLiteral("</p>\n");
    return markdown::renderBlocks(markdown).join(QString());
}

QuizPageImage quizPageImage(const QString &path)
{
    QuizPageImage out;
    const QFileInfo info(path);
    // A missing file returns before the cache, so it is found as soon as it appears. The other
    // failures are kept until the file's time or size changes.
    if (path.isEmpty() || !info.isFile() || !info.isReadable()) {
        out.error = QObject::tr("Image not found");
        return out;
    }
    struct Kept
    {
        QDateTime modified;
        qint64 size = 0;
        QuizPageImage image;
    };
    static QHash<QString, Kept> kept;
    // The key is the absolute path with links left unresolved, so two links to one file are kept
    // apart.
    const QString canonical = info.absoluteFilePath();
    if (const auto it = kept.constFind(canonical);
        it != kept.constEnd() && it->modified == info.lastModified() && it->size == info.size())
        return it->image;

    QImageReader reader(canonical);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Both limits are tested before any pixel is decoded. 12000 x 9000 is 108 million pixels and
    // is refused; 10000 x 10000 is just allowed. The product is taken in 64 bits because large
    // sides would overflow an int. A format that does not tell its size beforehand is held to the
    // byte limit alone.
    if (info.size() > maxImageBytes || (size.isValid() && qint64(size.width()) * size.height() > maxImagePixels)) {
        out.error = QObject::tr("The image is too large to show.");
    } else if (!reader.canRead()) {
        out.error = QObject::tr("Image not found");
    } else {
        // Asks the reader for the small size at once, which lets some formats decode less: 4000 x
        // 3000 is read as 1600 x 1200. Smaller pictures are not enlarged.
        if (size.isValid() && std::max(size.width(), size.height()) > maxShownSide)
            reader.setScaledSize(size.scaled(maxShownSide, maxShownSide, Qt::KeepAspectRatio));
        QImage image = reader.read();
        if (image.isNull() || image.height() == 0) {
            out.error = QObject::tr("Image not found");
        } else {
            // Catches pictures whose size was not known before reading.
            if (std::max(image.width(), image.height()) > maxShownSide)
                image = image.scaled(maxShownSide, maxShownSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            // JPEG has no transparency, so a picture with an alpha channel goes out as PNG.
            const bool alpha = image.hasAlphaChannel();
            image.save(&buffer, alpha ? "PNG" : "JPEG", alpha ? -1 : 88);
            out.url = (alpha ? QStringLiteral("data:image/png;base64,") : QStringLiteral("data:image/jpeg;base64,"))
                      + QString::fromLatin1(bytes.toBase64());
            out.width = size.isValid() ? size.width() : image.width();
            out.height = size.isValid() ? size.height() : image.height();
        }
    }
    // The whole cache is dropped at 32 entries, which bounds the memory the encoded pictures take.
    // Results already returned are copies and stay valid.
    if (kept.size() >= 32)
        kept.clear();
    kept.insert(canonical, Kept{info.lastModified(), info.size(), out});
    return out;
}

QJsonObject quizCardJson(const QuizContent &card, const QString &key, TextForm form)
{
    // Must be set before any text is converted, as textHtml and partHtml take the form from here
    // and not from a parameter.
    textForm = form;
    const QuizType type = card.type();
    QString error;
    QJsonObject data;
    if (const auto *c = card.as<ChoiceContent>()) {
        data = {{QStringLiteral("question"), textHtml(c->question)}, {QStringLiteral("choices"), htmlList(c->choices)}};
    } else if (const auto *c = card.as<ClozeContent>()) {
        data = clozeData(*c);
    } else if (const auto *c = card.as<FlashcardContent>()) {
        data = {{QStringLiteral("front"), textHtml(c->front)}};
    } else if (const auto *c = card.as<OcclusionContent>()) {
        data = occlusionData(*c);
    } else if (const auto *c = card.as<MatchingContent>()) {
        QStringList left, right;
        for (const auto &pair : c->pairs)
            left.append(pair.left);
        // Only the right column is shuffled; the left keeps the card's order, so a left index is
        // also the pair's index.
        for (const qsizetype i : shownOrder(card, c->pairs.size()))
            right.append(c->pairs[i].right);
        data = {{QStringLiteral("left"), htmlList(left)}, {QStringLiteral("right"), htmlList(right)}};
    } else if (const auto *c = card.as<OrderingContent>()) {
        QStringList items;
        for (const qsizetype i : shownOrder(card, c->items.size()))
            items.append(c->items[i]);
        data = {{QStringLiteral("prompt"), textHtml(c->prompt)}, {QStringLiteral("items"), htmlList(items)}};
    }
    textForm = TextForm::markdown;
    // What a type's cards share is made once; a card fills in the rest.
    static const std::array<QJsonObject, allQuizTypes.size()> shapes = [] {
        // Indexed by the enumerator's value, so the types must count from 0 without gaps and all
        // be in allQuizTypes. Titles and colours stay as they were at the first call.
        std::array<QJsonObject, allQuizTypes.size()> objects;
        for (const QuizType t : allQuizTypes)
            objects[size_t(t)] = QJsonObject{{QStringLiteral("type"), toRawValue(t)},
                                             {QStringLiteral("label"), quizTypeTitle(t)},
                                             {QStringLiteral("symbol"), quizTypeSymbolName(t)},
                                             {QStringLiteral("accent"), cssTriple(accentColor(t))},
                                             {QStringLiteral("error"), QJsonValue()}};
        return objects;
    }();
    // A copy: the inserts below leave the shared shape unchanged.
    QJsonObject json = shapes[size_t(type)];
    json.insert(QLatin1StringView("key"), key);
    // Made from the content alone, so two equal cards have the same id; `key` is whatever the
    // caller passed.
    json.insert(QLatin1StringView("id"), QString::number(qHash(card), 36));
    json.insert(QLatin1StringView("data"), data);
    if (!error.isEmpty())
        json.insert(QLatin1StringView("error"), error);
    if (form == TextForm::plain)
        json.insert(QLatin1StringView("plain"), true);
    return json;
}

QJsonValue quizCardAnswer(const QuizContent &card, const QString &what, TextForm form)
{
    textForm = form;
    // Stays null unless a branch below fits both the card's type and the request, and the index,
    // where there is one, is in range.
    QJsonValue out;
    // Everything after the first colon: "gap:c1" gives "c1", and "choice" gives an empty text.
    const QString arg = what.section(QLatin1Char(':'), 1);
    if (const auto *c = card.as<ChoiceContent>(); c && what == QLatin1String("choice")) {
        out = QJsonObject{{QStringLiteral("correctIndex"), c->correctIndex},
                          {QStringLiteral("explanation"), c->explanation ? QJsonValue(textHtml(*c->explanation)) : QJsonValue()}};
    } else if (const auto *c = card.as<ClozeContent>(); c && what.startsWith(QLatin1String("gap:"))) {
        out = clozeAnswers(*c, arg);
    } else if (const auto *c = card.as<FlashcardContent>(); c && what == QLatin1String("back")) {
        out = textHtml(c->back);
    } else if (const auto *c = card.as<OcclusionContent>(); c && what.startsWith(QLatin1String("label:"))) {
        bool ok = false;
        const qsizetype i = arg.toLongLong(&ok);
        if (ok && i >= 0 && i < c->labels.size())
            out = textHtml(c->labels[i]);
    } else if (const auto *c = card.as<OrderingContent>(); c && what == QLatin1String("order")) {
        // For each place in the right order, the shown index of its item.
        const QList<qsizetype> shown = shownOrder(card, c->items.size());
        // Inverts the shown order. With shown 2, 0, 1 the result is 1, 2, 0: the item that belongs
        // first is at shown index 1.
        QList<qsizetype> place(shown.size());
        for (qsizetype i = 0; i < shown.size(); ++i)
            place[shown[i]] = i;
        QJsonArray order;
        for (const qsizetype i : place)
            order.append(i);
        out = order;
    } else if (const auto *c = card.as<MatchingContent>(); c && what.startsWith(QLatin1String("match:"))) {
        // A left entry and a shown right entry match when their texts do
        // (two pairs may share a right text).
        bool okLeft = false, okRight = false;
        const qsizetype left = what.section(QLatin1Char(':'), 1, 1).toLongLong(&okLeft);
        const qsizetype right = what.section(QLatin1Char(':'), 2, 2).toLongLong(&okRight);
        const QList<qsizetype> shown = shownOrder(card, c->pairs.size());
        // The right index counts in the shuffled list and must go through `shown` first. With
        // shown 2, 0, 1, "match:0:2" compares the right text of pair 1 with that of pair 0.
        if (okLeft && okRight && left >= 0 && left < c->pairs.size() && right >= 0 && right < shown.size())
            out = c->pairs[shown[right]].right == c->pairs[left].right;
    }
    textForm = TextForm::markdown;
    return out;
}

// Has a card's keys except "id", as there is no content to hash, so the page can draw it in the
// deck like the others.
QJsonObject unreadableCardJson(const QString &key, const QString &reason)
{
    return {{QStringLiteral("key"), key},
            {QStringLiteral("type"), QStringLiteral("unreadable")},
            {QStringLiteral("label"), QObject::tr("Card")},
            {QStringLiteral("symbol"), QStringLiteral("exclamationmark.triangle")},
            {QStringLiteral("accent"), QStringLiteral("142, 142, 147")},
            {QStringLiteral("data"), QJsonObject()},
            {QStringLiteral("error"), QObject::tr("This card could not be read: %1").arg(reason)}};
}

} // namespace vesk
