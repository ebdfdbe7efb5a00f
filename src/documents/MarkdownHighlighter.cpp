/*
 * Colours a Markdown document line by line and redoes as few lines as it can. Two ways lead into
 * styleLine(): Qt calls highlightBlock() for edited lines, and highlightAll() leads to
 * runFullPass(), which walks the document and skips lines whose cached key still fits. styleLine()
 * builds the formats as a list of runs: fenced code first, then the inline rules, then the part
 * left bare for a diff. Lines share the fence list, colours and fonts, so preparePass() renews
 * them whenever the dirty flag is set, and raises the generation when its inputs differ, which
 * retires the cached keys.
 */
#include "documents/MarkdownHighlighter.h"

#include "documents/CodeSyntaxRules.h"
#include "library/support/Preferences.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPalette>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <array>

namespace vesk {

namespace {

constexpr int kDeferredPassThreshold = 10000;

// How a rule colours its match.
enum class RuleStyle {
    heading, bold, italic, strikethrough, inlineCode, listMarker, quote, link, rule, taskBox, html
};

struct Rule
{
    QRegularExpression expression;
    RuleStyle style;
    bool skippedInCode;
};

// Order matters, since applyRules() merges the table from top to bottom and a later rule wins
// where both set the same property. In "- [x] done" the list rule colours "-", then the task rule
// colours "- [x]". Being static, the expressions are built once.
const std::array<Rule, 16> &rules()
{
    // ICU's \s and \w are Unicode-aware: so are PCRE's with this option.
    const auto plain = QRegularExpression::UseUnicodePropertiesOption;
    const auto lines = plain | QRegularExpression::MultilineOption;
    static const std::array<Rule, 16> table{{
        {QRegularExpression(QStringLiteral("^(#{1,6})\\s+(.*)$"), lines), RuleStyle::heading, false},
        {QRegularExpression(QStringLiteral("\\*\\*(.+?)\\*\\*"), plain), RuleStyle::bold, true},
        {QRegularExpression(QStringLiteral("(?<!\\*)\\*(?!\\*)(.+?)(?<!\\*)\\*(?!\\*)"), plain), RuleStyle::italic, true},
        {QRegularExpression(QStringLiteral("~~(.+?)~~"), plain), RuleStyle::strikethrough, true},
        {QRegularExpression(QStringLiteral("`([^`\\n]+?)`"), plain), RuleStyle::inlineCode, true},
        {QRegularExpression(QStringLiteral("^(\\s*[-*+])\\s"), lines), RuleStyle::listMarker, false},
        {QRegularExpression(QStringLiteral("^(\\s*\\d+\\.)\\s"), lines), RuleStyle::listMarker, false},
        {QRegularExpression(QStringLiteral("^>.*$"), lines), RuleStyle::quote, false},
        {QRegularExpression(QStringLiteral("\\[.+?\\]\\(.+?\\)"), plain), RuleStyle::link, true},
        {QRegularExpression(QStringLiteral("!\\[.*?\\]\\(.+?\\)"), plain), RuleStyle::link, true},
        {QRegularExpression(QStringLiteral("^([-*_]){3,}\\s*$"), lines), RuleStyle::rule, false},
        {QRegularExpression(QStringLiteral("(?<=\\s|^)#[a-zA-Z\\x{4e00}-\\x{9fff}][a-zA-Z0-9\\x{4e00}-\\x{9fff}_/-]*"),
                            lines),
         RuleStyle::link, true},
        {QRegularExpression(QStringLiteral("\\[\\[.+?\\]\\]"), plain), RuleStyle::link, true},
        {QRegularExpression(QStringLiteral("^(\\s*-\\s\\[[ x]\\])\\s"), lines), RuleStyle::taskBox, true},
        {QRegularExpression(QStringLiteral("(?:https?://|www\\.)\\S+"), plain), RuleStyle::link, true},
        {QRegularExpression(QStringLiteral("<(\\S+)[^>]*>.*?</\\1>|<(img|br|hr|input)[^>]*/?\\s*>"), plain),
         RuleStyle::html, true},
    }};
    return table;
}

QColor labelColor() { return QGuiApplication::palette().color(QPalette::Text); }

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}


QColor codeTextColor(bool dark) { return dark ? QColor::fromRgbF(0.8f, 0.8f, 0.8f) : QColor::fromRgbF(0.2f, 0.2f, 0.2f); }
QColor codeBackgroundColor(bool dark)
{
    return dark ? QColor::fromRgbF(0.16f, 0.18f, 0.20f) : QColor::fromRgbF(0.95f, 0.95f, 0.96f);
}

QString &themeName()
{
    static QString name;
    return name;
}

// A baseline lowered by 0.18 x the point size, as Qt wants it: a percentage
// of the font's height.
qreal loweredBaseline(const QFont &font)
{
    // pointSizeF() is -1 for a font sized in pixels, hence the fallback. At 12 points and a height
    // of 15 the result is -14.4, and a negative offset moves the glyphs down.
    const qreal points = font.pointSizeF() > 0 ? font.pointSizeF() : 12.0;
    const qreal height = QFontMetricsF(font).height();
    return height > 0 ? -0.18 * points / height * 100.0 : 0.0;
}

// Only the family and size of the code font, so bold and italic from
// earlier steps survive.
QTextCharFormat codeFontFormat(const QFont &font)
{
    QTextCharFormat f;
    f.setFontFamilies(font.families().isEmpty() ? QStringList{font.family()} : font.families());
    f.setFontPointSize(font.pointSizeF());
    return f;
}

} // namespace

// Kept on each block: the key its formats were last worked out for, so a
// full pass can tell a line that would come out the same.
class MarkdownHighlighter::LineCache final : public QTextBlockUserData
{
public:
    explicit LineCache(LineKey key) : key(std::move(key)) {}
    LineKey key;
};

// The cast picks the base constructor that takes a plain QObject parent: the one taking a document
// would attach at once, before the connection below is made.
MarkdownHighlighter::MarkdownHighlighter(QTextDocument *document, Style style)
    : QSyntaxHighlighter(static_cast<QObject *>(document)), m_style(std::move(style))
{
    m_deferred.setSingleShot(true);
    m_deferred.setInterval(0);
    connect(&m_deferred, &QTimer::timeout, this, &MarkdownHighlighter::runFullPass);
    // Connected before the base class attaches, so the block list is dirty
    // before Qt restyles the edited lines.
    if (document)
        connect(document, &QTextDocument::contentsChange, this, &MarkdownHighlighter::contentsChanged);
    setDocument(document);
}

QFont MarkdownHighlighter::codeFont(const QFont &baseFont)
{
    QString family = Preferences::shared().stringValue(prefkeys::noteEditorCodeFontFamily);
    if (family.isEmpty())
        family = QStringLiteral("Menlo");
    const qreal base = baseFont.pointSizeF() > 0 ? baseFont.pointSizeF() : 13.0;
    // One point smaller than the base font but at least 12: a base of 16 gives 15, a base of 11
    // gives 12.
    const qreal size = std::max(base - 1.0, 12.0);
    QFont font;
    if (QFontDatabase::hasFamily(family)) {
        font = QFont(family);
    } else {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setWeight(QFont::Normal);
    }
    font.setPointSizeF(size);
    return font;
}

bool MarkdownHighlighter::isDarkAppearance()
{
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

QString MarkdownHighlighter::currentCodeThemeName() { return themeName(); }

void MarkdownHighlighter::contentsChanged(int, int, int)
{
    // Format changes the base class makes while it styles a line arrive
    // here too; they change no character.
    if (currentBlock().isValid())
        return;
    m_fencedBlocksDirty = true;
}

void MarkdownHighlighter::highlightAll()
{
    QTextDocument *doc = document();
    if (!doc || doc->isEmpty())
        return;
    m_deferred.stop();
    // characterCount() includes the final paragraph separator, hence the 1 taken off: 9999
    // characters are styled now, 10000 once the event loop is reached.
    if (doc->characterCount() - 1 < kDeferredPassThreshold)
        runFullPass();
    else
        m_deferred.start();
}

void MarkdownHighlighter::runFullPass()
{
    QTextDocument *doc = document();
    if (!doc || doc->isEmpty())
        return;
    // Qt's own rehighlight() hands every line a new format list and lays it
    // out again, changed or not; that relayout is most of a full pass. Here
    // a line is worked out again only when its text, its fenced block or
    // the pass's inputs changed since it was styled, and laid out again only
    // when its formats came out different.
    m_fencedBlocksDirty = true;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        QTextLayout *layout = block.layout();
        if (!layout || !layout->preeditAreaText().isEmpty()) {
            rehighlightBlock(block); // the base class keeps the input method's text apart
            continue;
        }
        // Checked inside the loop because rehighlightBlock() may have prepared already. It must
        // precede lineKey(), which reads the fence list and the generation.
        if (m_fencedBlocksDirty)
            preparePass();
        const int position = block.position();
        const QString text = block.text();
        // The key says nothing about the diff range, so a line it touches is not cached; otherwise
        // it would keep its old look once the range moves or goes.
        const bool cacheable = !touchesDiff(position, int(text.size()));
        if (cacheable) {
            const auto *cache = dynamic_cast<const LineCache *>(block.userData());
            if (cache && cache->key.generation == m_generation && cache->key == lineKey(position, text)) {
                ++m_linesStyled;
                continue;
            }
        }
        m_isHighlighting = true;
        const QList<QTextLayout::FormatRange> ranges = styleLine(position, text);
        m_isHighlighting = false;
        if (ranges != layout->formats()) {
            layout->setFormats(ranges);
            doc->markContentsDirty(position, block.length());
        }
        block.setUserData(cacheable ? new LineCache(lineKey(position, text)) : nullptr);
    }
}

// The range is a start and a length, the end left out: one of (10, 5) touches a line at 14 but not
// a line at 15.
bool MarkdownHighlighter::touchesDiff(int position, int length) const
{
    return m_activeDiffRange && m_activeDiffRange->first < position + length &&
           position < m_activeDiffRange->first + m_activeDiffRange->second;
}

// Fence offsets count from the line's start, so text typed above moves the line without spoiling
// its key. Lines outside a block keep the defaults.
MarkdownHighlighter::LineKey MarkdownHighlighter::lineKey(int position, const QString &text) const
{
    LineKey key;
    key.text = text;
    key.generation = m_generation;
    const int end = position + int(text.size());
    // Looks for the last block that starts at or before the line's last character. An empty line
    // has none, and end - 1 would fall before the line, so its own position is used.
    auto it = std::upper_bound(m_fencedBlocks.cbegin(), m_fencedBlocks.cend(), std::max(end - 1, position),
                               [](int p, const FencedBlock &b) { return p < b.fullStart; });
    if (it != m_fencedBlocks.cbegin()) {
        const FencedBlock &block = *std::prev(it);
        if (block.fullEnd() > position) {
            key.fenceFrom = std::max(position, block.fullStart) - position;
            key.fenceTo = std::min(end, block.fullEnd()) - position;
            // On the opening fence line the content starts past the line's end: for a line at 20
            // of 5 characters, content at 26 gives contentFrom 6 and contentTo 5, an empty span.
            key.contentFrom = std::max(position, block.contentStart) - position;
            key.contentTo = std::min(end, block.contentEnd()) - position;
            key.language = block.language;
        }
    }
    return key;
}

void MarkdownHighlighter::preparePass()
{
    // One contiguous copy and a scan for block breaks: cheaper than walking
    // the document's blocks.
    const QString raw = document()->toRawText();
    FenceScanner scanner;
    const QChar *data = raw.constData();
    const qsizetype size = raw.size();
    qsizetype start = 0;
    while (start <= size) {
        qsizetype end = start;
        while (end < size && data[end] != QChar::ParagraphSeparator)
            ++end;
        const QChar first = start < size ? data[start] : QChar();
        if (first == u'`' || first == u'~')
            scanner.addLine(int(start), QStringView(data + start, end - start), end < size);
        start = end + 1;
    }
    m_fencedBlocks = scanner.takeBlocks();
    m_fencedBlocksDirty = false;
    // The preference, the palette and the style are read again on each preparation, so a full pass
    // picks up a change in them.
    m_codeFont = codeFont(m_style.baseFont);
    m_dark = isDarkAppearance();
    m_label = labelColor();
    m_secondary = withAlpha(m_label, 0.55);
    m_tertiary = withAlpha(m_label, 0.3);
    m_separator = withAlpha(m_label, 0.25);
    m_accent = m_style.accentColor.isValid() ? m_style.accentColor : QColor::fromRgbF(0.02f, 0.65f, 0.6f);
    m_baseBaseline = loweredBaseline(m_style.baseFont);
    m_codeBaseline = loweredBaseline(m_codeFont);
    m_baseFormat = QTextCharFormat();
    m_baseFormat.setFont(m_style.baseFont);
    m_baseFormat.setForeground(m_label);
    m_baseFormat.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    m_baseFormat.setFontLetterSpacing(m_style.letterSpacing);
    m_baseFormat.setBackground(Qt::transparent);
    m_baseFormat.setFontStrikeOut(false);
    // Cached lines hold for as long as these stay the same.
    PassInputs inputs{m_style.baseFont, m_style.letterSpacing, m_accent, m_label, m_dark, m_codeFont};
    if (!(inputs == m_passInputs)) {
        m_passInputs = std::move(inputs);
        ++m_generation;
    }
}

// Makes `position` a border between runs. Runs are ordered, adjoining and half-open: splitting 0
// to 10 at 4 leaves 0 to 4 and 4 to 10, both with the same format. A position on a border or past
// the end changes nothing.
void MarkdownHighlighter::splitAt(int position)
{
    for (qsizetype i = 0; i < m_runs.size(); ++i) {
        Run &run = m_runs[i];
        if (position <= run.start)
            return;
        if (position < run.end) {
            // The tail is copied before the insertion, which may move the list's storage and leave
            // `run` dangling.
            Run tail{position, run.end, run.format};
            run.end = position;
            m_runs.insert(i + 1, std::move(tail));
            return;
        }
    }
}

// Lays `add` over `count` characters from `start`, counted from the line's start. Properties set
// in `add` replace the run's and the others stay, which lets bold, colour and font pile up. On one
// run 0 to 10, a start of 2 and a count of 3 give runs 0-2, 2-5 and 5-10, with only the middle one
// changed.
void MarkdownHighlighter::mergeFormat(int start, int count, const QTextCharFormat &add)
{
    if (count <= 0)
        return;
    const int end = start + count;
    splitAt(start);
    splitAt(end);
    for (Run &run : m_runs) {
        if (run.start >= end)
            break;
        if (run.end > start)
            run.format.merge(add);
    }
}

QTextCharFormat MarkdownHighlighter::formatAt(int position) const
{
    for (const Run &run : m_runs)
        if (position >= run.start && position < run.end)
            return run.format;
    return {};
}

// Qt's entry for an edited line. No block state is set, so Qt does not go on to the lines below;
// one whose fence has changed is found by its key in the next full pass.
void MarkdownHighlighter::highlightBlock(const QString &text)
{
    QTextDocument *doc = document();
    if (!doc || doc->isEmpty())
        return;
    m_isHighlighting = true;
    const int position = currentBlock().position();
    for (const QTextLayout::FormatRange &range : styleLine(position, text))
        setFormat(range.start, range.length, range.format);
    // Stored after styling, because styleLine() may have refreshed the fences and the generation
    // that the key records.
    setCurrentBlockUserData(touchesDiff(position, int(text.size())) ? nullptr
                                                                      : new LineCache(lineKey(position, text)));
    m_isHighlighting = false;
}

QList<QTextLayout::FormatRange> MarkdownHighlighter::styleLine(int position, const QString &text)
{
    ++m_linesStyled;
    // Comes before the return for an empty line, whose key the callers still build from the
    // prepared state.
    if (m_fencedBlocksDirty)
        preparePass();
    const int length = int(text.size());
    QList<QTextLayout::FormatRange> ranges;
    if (length == 0)
        return ranges;
    m_runs.clear();
    m_runs.append(Run{0, length, m_baseFormat});
    styleFencedBlocks(position, text);
    applyRules(position, text);
    // Done last so that no rule colours over it. For a line at 100 of 20 characters and a diff of
    // (110, 30), characters 10 to 19 lose their formats.
    if (m_activeDiffRange) {
        // The diff's characters show the document's own formats.
        const int from = std::max(position, m_activeDiffRange->first);
        const int to = std::min(position + length, m_activeDiffRange->first + m_activeDiffRange->second);
        if (from < to) {
            splitAt(from - position);
            splitAt(to - position);
            for (Run &run : m_runs)
                if (run.start >= from - position && run.end <= to - position)
                    run.format = QTextCharFormat();
        }
    }
    // As the base class stores them: neighbours with equal formats joined,
    // characters without a format left out.
    for (const Run &run : std::as_const(m_runs)) {
        // The check that the two touch matters: a run left out below leaves a gap, and equal
        // formats on both sides of it must stay separate ranges.
        if (!ranges.isEmpty() && ranges.last().start + ranges.last().length == run.start &&
            ranges.last().format == run.format) {
            ranges.last().length += run.end - run.start;
            continue;
        }
        if (run.format == QTextCharFormat())
            continue;
        ranges.append(QTextLayout::FormatRange{run.start, run.end - run.start, run.format});
    }
    return ranges;
}

// Styles the part of a fenced block on this line in layers: the faint fence colour over all of it,
// then, over the content only, the theme's plain colour and the token colours.
void MarkdownHighlighter::styleFencedBlocks(int position, const QString &text)
{
    const int end = position + int(text.size());
    // The line is not empty here, so end - 1 is its last character. One block is enough: a fence
    // takes up a whole line, so no line holds parts of two.
    auto it = std::upper_bound(m_fencedBlocks.cbegin(), m_fencedBlocks.cend(), end - 1,
                               [](int p, const FencedBlock &b) { return p < b.fullStart; });
    if (it == m_fencedBlocks.cbegin())
        return;
    const FencedBlock &block = *std::prev(it);
    const int fFrom = std::max(position, block.fullStart);
    const int fTo = std::min(end, block.fullEnd());
    if (fFrom >= fTo)
        return;
    const QTextCharFormat codeFontOnly = codeFontFormat(m_codeFont);
    QTextCharFormat fence = codeFontOnly;
    fence.setForeground(m_tertiary);
    mergeFormat(fFrom - position, fTo - fFrom, fence);

    const int cFrom = std::max(position, block.contentStart);
    const int cTo = std::min(end, block.contentEnd());
    // True on both fence lines, which then keep the faint colour and get no syntax colours.
    if (cFrom >= cTo)
        return;
    const CodeTheme &theme = CodeTheme::forAppearance(m_dark);
    themeName() = theme.name();
    QTextCharFormat plain;
    plain.setForeground(theme.plain());
    mergeFormat(cFrom - position, cTo - cFrom, plain);
    const int offset = cFrom - position;
    for (const CodeToken &token : tokenizeCodeLine(QStringView(text).mid(offset, cTo - cFrom), block.language)) {
        QTextCharFormat colored;
        colored.setForeground(theme.color(token.kind));
        mergeFormat(offset + token.start, token.length, colored);
    }
    mergeFormat(cFrom - position, cTo - cFrom, codeFontOnly);
}

void MarkdownHighlighter::applyRules(int position, const QString &text)
{
    const QColor &accent = m_accent;
    const bool dark = m_dark;
    const QString codeFamily = m_codeFont.family();
    // The lowered baseline for the font at a match's start: the code font's
    // inside inline code, the base font's elsewhere.
    const auto baselineAt = [&](int at) {
        const QStringList families = formatAt(at).fontFamilies().toStringList();
        return !families.isEmpty() && families.front() == codeFamily ? m_codeBaseline : m_baseBaseline;
    };
    const auto inCode = [this, position](int start, int length) { return isInsideFencedBlock(position + start, length); };
    const auto colour = [](const QColor &c) {
        QTextCharFormat f;
        f.setForeground(c);
        return f;
    };
    for (const Rule &rule : rules()) {
        QRegularExpressionMatchIterator matches = rule.expression.globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            const int start = int(match.capturedStart());
            const int length = int(match.capturedLength());
            if (length == 0 || (rule.skippedInCode && inCode(start, length)))
                continue;
            switch (rule.style) {
            case RuleStyle::heading:
            case RuleStyle::link:
                mergeFormat(start, length, colour(accent));
                break;
            case RuleStyle::bold: {
                const qreal lowered = baselineAt(start);
                QTextCharFormat bold;
                bold.setFontWeight(QFont::Bold);
                mergeFormat(start, length, bold);
                QTextCharFormat marker = colour(accent);
                marker.setBaselineOffset(lowered);
                // For "**hi**", 6 characters, the markers are 0-1 and 4-5. The rule wants at least
                // one character between them, so the two never overlap; "hi" keeps its colour and
                // only gains weight.
                mergeFormat(start, 2, marker);
                mergeFormat(start + length - 2, 2, marker);
                break;
            }
            case RuleStyle::italic: {
                const qreal lowered = baselineAt(start);
                // Unlike bold, the accent covers the whole match, and the marker format carries
                // only the baseline. In "*hi*" it goes to characters 0 and 3.
                QTextCharFormat italic = colour(accent);
                italic.setFontItalic(true);
                mergeFormat(start, length, italic);
                QTextCharFormat marker;
                marker.setBaselineOffset(lowered);
                mergeFormat(start, 1, marker);
                mergeFormat(start + length - 1, 1, marker);
                break;
            }
            case RuleStyle::strikethrough: {
                QTextCharFormat strike = colour(m_secondary);
                strike.setFontStrikeOut(true);
                mergeFormat(start, length, strike);
                break;
            }
            case RuleStyle::inlineCode: {
                // Weight, slant and strikeout are not set here, so inline code within bold text
                // stays bold, while its colour is replaced and the backticks get the same look.
                QTextCharFormat f = codeFontFormat(m_codeFont);
                f.setForeground(codeTextColor(dark));
                f.setBackground(codeBackgroundColor(dark));
                mergeFormat(start, length, f);
                break;
            }
            case RuleStyle::listMarker:
            case RuleStyle::taskBox:
                // Group 1 leaves out the white space after the marker but holds the indent before
                // it: in "  1. x" it is the first 4 characters.
                mergeFormat(int(match.capturedStart(1)), int(match.capturedLength(1)), colour(accent));
                break;
            case RuleStyle::quote:
            case RuleStyle::html:
                // In a quote this replaces the accent of bold markers set by an earlier rule, but
                // the weight stays, and link rules further down the table colour over it.
                mergeFormat(start, length, colour(m_secondary));
                break;
            case RuleStyle::rule:
                mergeFormat(start, length, colour(m_separator));
                break;
            }
        }
    }
}

} // namespace vesk
