#include "import/PDFTitleLine.h"

#include "import/ImportService.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFPage.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <functional>

namespace vesk {

namespace {

constexpr qsizetype kMaxTitle = 300;
// The title starts in the upper two thirds: a title page centres it, a
// paper sets it at the top.
constexpr double kUpperPart = 2.0 / 3.0;
// Larger than the running text by this much stands out (LaTeX's \Large
// over \normalsize is 1.44; a bold title at the text's size does not).
constexpr double kStandsOut = 1.15;
constexpr double kSameSize = 0.04;
// A cover's label (its institution, the kind of work) gives way to a
// title below it in type at least this large against its own.
constexpr double kLabelOverTitle = 0.72;
// The running head's band at the top of a page.
constexpr double kRunningHead = 0.07;

int lettersIn(const QString &text)
{
    int letters = 0;
    for (const QChar c : text)
        letters += c.isLetter() ? 1 : 0;
    return letters;
}

// A footnote mark's glyphs: symbols, digits, a letter with a parenthesis
// ("a)"), commas between several marks.
bool markText(const QString &text)
{
    static const QString symbols = QStringLiteral("*\u2217\u2020\u2021\u00a7\u00b6\u2016#,()\u22c6\u2605 ");
    int letters = 0;
    for (const QChar c : text) {
        if (c.isLetter())
            ++letters;
        else if (!c.isDigit() && !symbols.contains(c))
            return false;
    }
    return letters <= 2;
}

struct Line
{
    const pdf::PDFTextLine *line = nullptr;
    float size = 0;     // the size most of its letters are set in
    float baseline = 0; // of those letters
    int letters = 0;
    bool bold = false;     // most of its letters
    bool capitals = false; // every letter a capital
};

Line measure(const pdf::PDFTextLine &line)
{
    QHash<int, int> lettersBySize; // tenths of a point
    QHash<int, float> baselineBySize;
    Line out;
    out.line = &line;
    int bold = 0;
    bool lower = false;
    for (const pdf::PDFTextSpan &span : line.spans) {
        const int letters = lettersIn(span.text);
        const int key = int(std::lround(span.size * 10));
        lettersBySize[key] += letters;
        baselineBySize.insert(key, span.baseline);
        out.letters += letters;
        bold += span.bold ? letters : 0;
        for (const QChar c : span.text)
            lower = lower || c.isLower();
    }
    int best = -1;
    for (auto it = lettersBySize.cbegin(); it != lettersBySize.cend(); ++it)
        if (best < 0 || it.value() > lettersBySize.value(best) || (it.value() == lettersBySize.value(best) && it.key() > best))
            best = it.key();
    out.size = float(best) / 10;
    out.baseline = baselineBySize.value(best);
    out.bold = bold * 2 > out.letters;
    out.capitals = !lower && out.letters > 0;
    return out;
}

QStringList lowerWords(const QString &text)
{
    QStringList words;
    for (const QString &word : text.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QString letters;
        for (const QChar c : word)
            if (c.isLetter() || c == u'\'')
                letters += c;
        if (!letters.isEmpty())
            words << letters;
    }
    return words;
}

// What a cover prints above its title: the institution ("Università degli
// Studi di Marconia") or the kind of work ("Seminararbeit", "Master's
// Thesis").
bool coverLabel(const QString &text)
{
    const QStringList words = lowerWords(text);
    if (words.isEmpty() || words.size() > 5)
        return false;
    static const QRegularExpression kind(QStringLiteral(
        "^(?:\\w*arbeit|thesis|dissertation|tesi|tesis|th\\x{e8}se|m\\x{e9}moire|proefschrift|praca)$"));
    // The kind alone, with the words that say its degree ("Tesi di Laurea
    // Magistrale", "A Dissertation"), not a title that names one.
    static const QSet<QString> degree{
        QStringLiteral("a"),        QStringLiteral("an"),        QStringLiteral("of"),
        QStringLiteral("di"),       QStringLiteral("de"),        QStringLiteral("in"),
        QStringLiteral("master"),   QStringLiteral("master's"),  QStringLiteral("masters"),
        QStringLiteral("bachelor"), QStringLiteral("bachelor's"), QStringLiteral("phd"),
        QStringLiteral("doctoral"), QStringLiteral("doctorate"), QStringLiteral("diploma"),
        QStringLiteral("laurea"),   QStringLiteral("magistrale"), QStringLiteral("triennale"),
        QStringLiteral("specialistica"), QStringLiteral("dottorato"), QStringLiteral("senior"),
        QStringLiteral("honours"),  QStringLiteral("honors"),    QStringLiteral("final"),
        QStringLiteral("undergraduate"), QStringLiteral("graduate"), QStringLiteral("fin"),
        QStringLiteral("d'\u00e9tudes"), QStringLiteral("doctorado"), QStringLiteral("grado")};
    bool anyKind = false;
    bool onlyKind = true;
    for (const QString &word : words) {
        const bool isKind = kind.match(word).hasMatch();
        anyKind = anyKind || isKind;
        onlyKind = onlyKind && (isKind || degree.contains(word));
    }
    if (anyKind)
        return onlyKind;
    static const QSet<QString> institutions{
        QStringLiteral("university"),  QStringLiteral("universit\u00e0"), QStringLiteral("universita"),
        QStringLiteral("universit\u00e4t"), QStringLiteral("universitat"), QStringLiteral("universit\u00e9"),
        QStringLiteral("universidad"), QStringLiteral("universidade"), QStringLiteral("universiteit"),
        QStringLiteral("uniwersytet"), QStringLiteral("politecnico"), QStringLiteral("hochschule"),
        QStringLiteral("institut"),    QStringLiteral("institute"),   QStringLiteral("istituto"),
        QStringLiteral("instituto"),   QStringLiteral("\u00e9cole"),  QStringLiteral("college"),
        QStringLiteral("faculty"),     QStringLiteral("fakult\u00e4t"), QStringLiteral("dipartimento")};
    static const QSet<QString> conjunctions{QStringLiteral("and"), QStringLiteral("und"), QStringLiteral("e"),
                                            QStringLiteral("et"), QStringLiteral("y"), QStringLiteral("&")};
    const bool institution = institutions.contains(words.front())
                             || (words.size() > 1 && words.front() == QLatin1String("technische")
                                 && institutions.contains(words.at(1)));
    return institution && std::none_of(words.cbegin(), words.cend(), [](const QString &w) { return conjunctions.contains(w); });
}

// Headings in the running text's type that are no title.
bool sectionHeading(const QString &text)
{
    static const QRegularExpression heading(
        QStringLiteral("^(?:\\d+(?:\\.\\d+)*\\.?\\s|[IVX]+\\.\\s|(?:abstract|contents|table of contents|introduction|summary|"
                       "keywords|r\\x{e9}sum\\x{e9}|zusammenfassung|inhaltsverzeichnis|inhalt|sommario|indice|"
                       "resumen|preface|foreword|acknowledg(?:e)?ments)\\b)"),
        QRegularExpression::CaseInsensitiveOption);
    return heading.match(text.trimmed()).hasMatch();
}

// Old TeX fonts set an accent as a glyph of its own before the letter
// ("T´ıtulo"): the two as one letter.
QString withAccentsJoined(const QString &text)
{
    static const QHash<QChar, QChar> marks{
        {QChar(0x00B4), QChar(0x0301)}, {QChar(0x02CA), QChar(0x0301)}, {QChar(0x00A8), QChar(0x0308)},
        {QChar(0x02C6), QChar(0x0302)}, {QChar(0x02DC), QChar(0x0303)}, {QChar(0x02C7), QChar(0x030C)},
        {QChar(0x02D8), QChar(0x0306)}, {QChar(0x02DD), QChar(0x030B)}, {QChar(0x02D9), QChar(0x0307)},
        {QChar(0x02DA), QChar(0x030A)}, {QChar(0x00AF), QChar(0x0304)}, {QChar(0x02CB), QChar(0x0300)}};
    bool any = false;
    for (const QChar c : text)
        any = any || marks.contains(c);
    if (!any)
        return text;
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (marks.contains(c) && i + 1 < text.size() && text.at(i + 1).isLetter()) {
            QChar letter = text.at(i + 1);
            if (letter == QChar(0x0131)) // dotless i, as the accented i is drawn
                letter = u'i';
            else if (letter == QChar(0x0237))
                letter = u'j';
            out += (QString(letter) + marks.value(c)).normalized(QString::NormalizationForm_C);
            ++i;
            continue;
        }
        out += c;
    }
    return out;
}

// A line's text without the marks that hang on it: smaller type raised
// above the line's baseline at its end ("Title*", "Linebreak a)"), and
// trailing mark symbols in the line's own type ("Society *"). Smaller type
// inside a word stays ("LaTeX" sets its A small and raised).
QString withoutMarks(const Line &line)
{
    const std::vector<pdf::PDFTextSpan> &spans = line.line->spans;
    qsizetype end = qsizetype(spans.size());
    auto isMark = [&](const pdf::PDFTextSpan &span) {
        const bool small = span.size < line.size * 0.85f;
        const bool raised = line.baseline - span.baseline > line.size * 0.15f;
        return small && raised && markText(span.text.trimmed());
    };
    while (end > 0 && (spans[std::size_t(end - 1)].text.trimmed().isEmpty() || isMark(spans[std::size_t(end - 1)])))
        --end;
    QString text;
    for (qsizetype i = 0; i < end; ++i) {
        const pdf::PDFTextSpan &span = spans[std::size_t(i)];
        // A mark between two words ("Title* and more" after a line break
        // elsewhere) is dropped too, when it is followed by a space.
        const bool spaceAfter = span.text.endsWith(QLatin1Char(' '))
                                || (i + 1 < end && spans[std::size_t(i + 1)].text.startsWith(QLatin1Char(' ')));
        if (isMark(span) && spaceAfter && lettersIn(span.text) == 0) {
            text += QLatin1Char(' ');
            continue;
        }
        text += span.text;
    }
    text = withAccentsJoined(text).simplified();
    static const QString trailing = QStringLiteral("*\u2217\u2020\u2021\u00a7\u00b6\u22c6");
    while (!text.isEmpty() && (trailing.contains(text.back()) || text.back() == u','))
        text = text.chopped(1).trimmed();
    return text;
}

// Joins the title's lines: from the first, each next line in the same
// type (`sameType`) close below the last, across smaller type on the
// title's own rows (marks MuPDF gave lines of their own), until a line of
// other type.
QString joinedTitle(const std::vector<Line> &lines, std::size_t first, const std::function<bool(const Line &)> &sameType)
{
    const float size = lines[first].size;
    QString title = withoutMarks(lines[first]);
    float lastBaseline = lines[first].baseline;
    for (std::size_t i = first + 1; i < lines.size() && title.size() <= kMaxTitle; ++i) {
        const Line &line = lines[i];
        if (!sameType(line)) {
            if (std::abs(line.baseline - lastBaseline) < size * 0.5f)
                continue;
            break;
        }
        if (line.baseline - lastBaseline > size * 2.2f)
            break;
        const QString more = withoutMarks(line);
        if (more.isEmpty())
            continue;
        if (title.endsWith(QLatin1Char('-')) && more.front().isLower())
            title += more;
        else
            title += QLatin1Char(' ') + more;
        lastBaseline = line.baseline;
    }
    title = title.simplified();
    if (title.size() > kMaxTitle)
        title = title.left(kMaxTitle).trimmed();
    return title;
}

} // namespace

std::optional<QString> titleFromTitleLine(const pdf::PDFStyledText &page)
{
    std::vector<Line> lines;
    QHash<int, int> lettersBySize;
    int letters = 0;
    int boldLetters = 0;
    for (const pdf::PDFTextLine &line : page.lines) {
        if (!line.horizontal || line.bounds.isEmpty())
            continue;
        const Line measured = measure(line);
        if (measured.letters == 0)
            continue;
        lines.push_back(measured);
        for (const pdf::PDFTextSpan &span : line.spans) {
            const int n = lettersIn(span.text);
            lettersBySize[int(std::lround(span.size * 10))] += n;
            letters += n;
            boldLetters += span.bold ? n : 0;
        }
    }
    if (lines.empty())
        return std::nullopt;
    // The running text: the size that holds the most letters.
    int bodyKey = 0;
    for (auto it = lettersBySize.cbegin(); it != lettersBySize.cend(); ++it)
        if (it.value() > lettersBySize.value(bodyKey))
            bodyKey = it.key();
    const float body = float(bodyKey) / 10;
    const double height = page.pageSize.height() > 0 ? page.pageSize.height() : 1e9;
    auto upper = [&](const Line &line) { return line.line->bounds.top() < height * kUpperPart; };

    // Top to bottom as shown, left to right within a row (lines whose
    // baselines lie within a point of the row's first).
    std::sort(lines.begin(), lines.end(), [](const Line &a, const Line &b) { return a.baseline < b.baseline; });
    for (std::size_t row = 0; row < lines.size();) {
        std::size_t end = row + 1;
        while (end < lines.size() && lines[end].baseline - lines[row].baseline <= 1.0f)
            ++end;
        std::stable_sort(lines.begin() + std::ptrdiff_t(row), lines.begin() + std::ptrdiff_t(end),
                         [](const Line &a, const Line &b) { return a.line->bounds.left() < b.line->bounds.left(); });
        row = end;
    }
    auto firstWhere = [&](const std::function<bool(const Line &)> &test) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (upper(lines[i]) && test(lines[i]))
                return i;
        return std::nullopt;
    };
    auto accepted = [](const QString &title) -> std::optional<QString> {
        if (lettersIn(title) < 2)
            return std::nullopt;
        return title;
    };

    // Larger type than the running text: the largest, unless all of it is
    // a cover's label over a title of nearly its size.
    std::vector<float> sizes;
    for (const Line &line : lines)
        if (line.letters >= 2 && upper(line) && line.size >= body * kStandsOut)
            sizes.push_back(line.size);
    std::sort(sizes.begin(), sizes.end(), std::greater<>());
    std::optional<float> target;
    for (const float size : sizes) {
        if (target && std::abs(size - *target) <= *target * kSameSize)
            continue; // the same size, a little apart
        if (target && size < *target * kLabelOverTitle)
            break;
        target = size;
        const bool onlyLabels = std::all_of(lines.cbegin(), lines.cend(), [&](const Line &line) {
            return !upper(line) || std::abs(line.size - size) > size * kSameSize || coverLabel(line.line->text());
        });
        if (!onlyLabels)
            break;
    }
    if (target) {
        auto sameSize = [&](const Line &line) { return std::abs(line.size - *target) <= *target * kSameSize; };
        if (const std::optional<std::size_t> first = firstWhere([&](const Line &line) {
                return line.letters >= 2 && sameSize(line) && !coverLabel(line.line->text());
            }))
            return accepted(joinedTitle(lines, *first, sameSize));
        if (const std::optional<std::size_t> first =
                firstWhere([&](const Line &line) { return line.letters >= 2 && sameSize(line); }))
            return accepted(joinedTitle(lines, *first, sameSize));
    }

    // No larger type: a title in the running text's size set apart by its
    // weight, else by capitals (a thesis's cover), below the running head.
    auto titleLike = [&](const Line &line) {
        const QString text = line.line->text();
        return line.letters >= 4 && line.size >= body * 0.95f && !sectionHeading(text) && !coverLabel(text);
    };
    if (boldLetters * 2 < letters) {
        if (const std::optional<std::size_t> first =
                firstWhere([&](const Line &line) { return line.bold && titleLike(line); })) {
            const float size = lines[*first].size;
            return accepted(joinedTitle(lines, *first, [size](const Line &line) {
                return line.bold && std::abs(line.size - size) <= size * kSameSize;
            }));
        }
    }
    if (const std::optional<std::size_t> first = firstWhere([&](const Line &line) {
            return line.capitals && line.letters >= 10 && titleLike(line)
                   && line.line->bounds.top() > height * kRunningHead;
        })) {
        const float size = lines[*first].size;
        return accepted(joinedTitle(lines, *first, [size](const Line &line) {
            return line.capitals && std::abs(line.size - size) <= size * kSameSize;
        }));
    }
    return std::nullopt;
}

QString importedPDFTitle(const pdf::PDFDocument &document, const QString &fileName, const QString &fileBaseName,
                         const std::optional<QString> &handedIn)
{
    const pdf::PDFDocumentAttributes attributes = document.attributes();
    QString title = fileBaseName;
    if (attributes.title && !attributes.title->isEmpty())
        title = *attributes.title;
    if (attributes.title && !ImportService::titleAttributeIsAName(*attributes.title, fileName))
        return title;
    // No title of its own: the one handed in, else what the first page
    // shows as its title.
    if (handedIn && !handedIn->trimmed().isEmpty())
        return *handedIn;
    if (const std::shared_ptr<pdf::PDFPage> first = document.page(0)) {
        if (const std::optional<QString> shown = titleFromTitleLine(first->styledText()))
            return *shown;
        if (const std::optional<QString> shown = ImportService::titleFromFirstPage(*first->text()))
            return *shown;
    }
    return title;
}

} // namespace vesk
