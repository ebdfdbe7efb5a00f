/*
 * Splits one line of source code into coloured spans and supplies the colours for them. A fence's
 * language name is mapped to a canonical name, which selects a set of rules; tokenizeCodeLine then
 * scans the line once from left to right and records start, length and kind of each span. Spans
 * come out in order and never overlap, and text that matches no rule gets none, so it is left to
 * the caller. Each line is scanned by itself, with nothing carried over from the one before.
 * CodeTheme turns a span's kind into a colour by its position in the theme's list. The tables are
 * built on first use and not changed afterwards.
 */
#include "documents/CodeSyntaxRules.h"

#include "documents/CodeThemeData.h"

#include <QHash>
#include <QSet>

namespace vesk {

namespace {

// What the scanner needs to know about one language. An empty set, list or string, or a null
// prefix character, turns its rule off, so a language only fills in what it has.
struct LanguageRules
{
    QSet<QString> keywords;
    QSet<QString> types;
    QSet<QString> literals;
    QStringList lineComments;
    QString blockOpen, blockClose;
    // Each character here both opens and closes a string; a string ends at the same character that
    // began it. Languages that don't set this get both common quotes.
    QString quotes = QStringLiteral("\"'");
    QChar metaPrefix;     // a line starting with it is meta ('#' for C)
    QChar decoratorPrefix; // a word after it is meta ('@')
    // When set, a word is lower-cased before the lookup, so the word lists of such a language must
    // be in lower case.
    bool caseInsensitive = false;
};

// Splits at spaces, so a list spread over several literals needs a space at each joint: without it
// the last word of one line and the first of the next would merge into one. Repeated words do no
// harm in a set.
QSet<QString> words(const char *list)
{
    QSet<QString> set;
    for (const QString &w : QString::fromLatin1(list).split(u' ', Qt::SkipEmptyParts))
        set.insert(w);
    return set;
}

// Rules by canonical name. Some languages start as a copy of one filled in above them: C# and Java
// from C++, Kotlin from Java, PHP from JavaScript. A change to the earlier entry therefore reaches
// its copies unless they overwrite that field. Each name that aliases() can return needs an entry
// here.
const QHash<QString, LanguageRules> &languages()
{
    static const QHash<QString, LanguageRules> table = [] {
        QHash<QString, LanguageRules> t;
        const QSet<QString> cLiterals = words("true false NULL nullptr");
        LanguageRules c;
        c.keywords = words("if else for while do switch case default break continue return goto sizeof typedef "
                           "struct union enum static extern const volatile inline register auto class public "
                           "private protected virtual override final template typename namespace using new "
                           "delete this operator friend try catch throw noexcept constexpr consteval co_await "
                           "co_return co_yield explicit mutable static_cast dynamic_cast reinterpret_cast "
                           "const_cast concept requires decltype");
        c.types = words("int char float double void bool long short unsigned signed size_t int8_t int16_t "
                        "int32_t int64_t uint8_t uint16_t uint32_t uint64_t wchar_t std string vector");
        c.literals = cLiterals;
        c.lineComments = {QStringLiteral("//")};
        c.blockOpen = QStringLiteral("/*");
        c.blockClose = QStringLiteral("*/");
        c.metaPrefix = u'#';
        t.insert(QStringLiteral("cpp"), c);

        LanguageRules cs = c;
        cs.metaPrefix = u'#';
        // Added to the C++ words rather than replacing them, whereas the literals below are
        // replaced, so NULL and nullptr are not literals in C#.
        cs.keywords += words("namespace using var async await get set value yield foreach in is as base "
                             "readonly sealed abstract interface event delegate lock checked unchecked out ref");
        cs.types += words("object decimal byte sbyte uint ulong ushort dynamic");
        cs.literals = words("true false null");
        t.insert(QStringLiteral("csharp"), cs);

        LanguageRules java = c;
        // Cleared because the copy brought '#' along from C++; the comment markers and quotes are
        // kept from there.
        java.metaPrefix = QChar();
        java.decoratorPrefix = u'@';
        java.keywords = words("abstract assert break case catch class continue default do else enum extends "
                              "final finally for if implements import instanceof interface native new package "
                              "private protected public return static super switch synchronized this throw "
                              "throws transient try volatile while var record sealed permits yield");
        java.types = words("boolean byte char double float int long short void String Object Integer List Map");
        java.literals = words("true false null");
        t.insert(QStringLiteral("java"), java);

        // Literals, comment markers and the '@' prefix stay as Java has them; only keywords and
        // types are replaced.
        LanguageRules kotlin = java;
        kotlin.keywords = words("fun val var class object interface if else when for while do return break "
                                "continue in is as by package import private public internal protected open "
                                "override abstract data sealed companion suspend lateinit init this super try "
                                "catch finally throw typealias");
        kotlin.types = words("Int Long Double Float Boolean String Unit Any List Map Char Byte Short");
        t.insert(QStringLiteral("kotlin"), kotlin);

        LanguageRules js;
        js.keywords = words("var let const function return if else for while do switch case default break "
                            "continue new delete typeof instanceof in of class extends super this import export "
                            "from as async await yield try catch finally throw void with static get set "
                            "interface type enum implements private public protected readonly declare namespace");
        js.types = words("Array Object String Number Boolean Promise Map Set Date RegExp Error JSON Math "
                         "console window document string number boolean any unknown never");
        js.literals = words("true false null undefined NaN Infinity");
        js.lineComments = {QStringLiteral("//")};
        js.blockOpen = QStringLiteral("/*");
        js.blockClose = QStringLiteral("*/");
        js.quotes = QStringLiteral("\"'`");
        js.decoratorPrefix = u'@';
        t.insert(QStringLiteral("javascript"), js);

        // Triple quotes need no rule of their own on one line: """doc""" is read as "", "doc" and
        // "", three string spans side by side that cover all nine characters.
        LanguageRules py;
        py.keywords = words("and as assert async await break class continue def del elif else except finally "
                            "for from global if import in is lambda nonlocal not or pass raise return try "
                            "while with yield match case");
        py.types = words("int float str bool list dict set tuple bytes object type print len range "
                         "isinstance super self");
        py.literals = words("True False None");
        py.lineComments = {QStringLiteral("#")};
        py.decoratorPrefix = u'@';
        t.insert(QStringLiteral("python"), py);

        LanguageRules rust;
        rust.keywords = words("as async await break const continue crate dyn else enum extern fn for if impl "
                              "in let loop match mod move mut pub ref return self Self static struct super "
                              "trait type unsafe use where while");
        rust.types = words("i8 i16 i32 i64 i128 isize u8 u16 u32 u64 u128 usize f32 f64 bool char str String "
                           "Vec Option Result Box");
        rust.literals = words("true false None Some Ok Err");
        rust.lineComments = {QStringLiteral("//")};
        rust.blockOpen = QStringLiteral("/*");
        rust.blockClose = QStringLiteral("*/");
        // The apostrophe is left out because a lifetime such as &'a str has no closing one; as a
        // quote it would colour the rest of the line as a string.
        rust.quotes = QStringLiteral("\"");
        // Colours attribute lines such as #[derive(Debug)], the whole line at once.
        rust.metaPrefix = u'#';
        t.insert(QStringLiteral("rust"), rust);

        LanguageRules go;
        go.keywords = words("break case chan const continue default defer else fallthrough for func go goto "
                            "if import interface map package range return select struct switch type var");
        go.types = words("int int8 int16 int32 int64 uint uint8 uint16 uint32 uint64 float32 float64 string "
                         "bool byte rune error any make len append");
        go.literals = words("true false nil iota");
        go.lineComments = {QStringLiteral("//")};
        go.blockOpen = QStringLiteral("/*");
        go.blockClose = QStringLiteral("*/");
        go.quotes = QStringLiteral("\"'`");
        t.insert(QStringLiteral("go"), go);

        LanguageRules swift;
        swift.keywords = words("func let var class struct enum protocol extension if else guard switch case "
                               "default for in while repeat return break continue import init deinit self "
                               "Self super throw throws rethrows try catch do defer where as is static private "
                               "public internal fileprivate open override mutating async await some any");
        swift.types = words("Int Double Float Bool String Character Array Dictionary Set Optional Void");
        swift.literals = words("true false nil");
        swift.lineComments = {QStringLiteral("//")};
        swift.blockOpen = QStringLiteral("/*");
        swift.blockClose = QStringLiteral("*/");
        swift.quotes = QStringLiteral("\"");
        swift.decoratorPrefix = u'@';
        t.insert(QStringLiteral("swift"), swift);

        LanguageRules ruby;
        ruby.keywords = words("def end if elsif else unless while until for in do return class module begin "
                              "rescue ensure raise yield then case when and or not self super require");
        ruby.literals = words("true false nil");
        ruby.lineComments = {QStringLiteral("#")};
        t.insert(QStringLiteral("ruby"), ruby);

        LanguageRules sh;
        sh.keywords = words("if then else elif fi for while until do done case esac in function return "
                            "local export readonly set unset shift exit break continue");
        sh.types = words("echo cd ls grep sed awk cat printf read source test");
        sh.lineComments = {QStringLiteral("#")};
        t.insert(QStringLiteral("bash"), sh);

        LanguageRules sql;
        // A doubled quote needs no rule either: 'it''s' gives the spans 'it' and 's', which touch.
        sql.keywords = words("select from where insert into values update set delete create table drop alter "
                             "index view join left right inner outer on group by order having limit offset "
                             "as and or not in is like between distinct union all primary key foreign "
                             "references default case when then else end exists begin commit rollback");
        sql.types = words("integer int text real blob varchar char boolean date timestamp numeric");
        sql.literals = words("null true false");
        sql.lineComments = {QStringLiteral("--")};
        sql.blockOpen = QStringLiteral("/*");
        sql.blockClose = QStringLiteral("*/");
        sql.caseInsensitive = true;
        t.insert(QStringLiteral("sql"), sql);

        LanguageRules json;
        json.literals = words("true false null");
        json.quotes = QStringLiteral("\"");
        t.insert(QStringLiteral("json"), json);

        LanguageRules yaml;
        yaml.literals = words("true false null yes no on off");
        yaml.lineComments = {QStringLiteral("#")};
        t.insert(QStringLiteral("yaml"), yaml);

        LanguageRules css;
        css.keywords = words("important media import supports keyframes font-face");
        css.blockOpen = QStringLiteral("/*");
        css.blockClose = QStringLiteral("*/");
        // At-rules such as @media are taken whole by this prefix, before the word lookup; the
        // keywords above match the same names where no '@' stands in front.
        css.decoratorPrefix = u'@';
        t.insert(QStringLiteral("css"), css);

        LanguageRules html;
        html.blockOpen = QStringLiteral("<!--");
        html.blockClose = QStringLiteral("-->");
        html.quotes = QStringLiteral("\"'");
        t.insert(QStringLiteral("xml"), html);

        LanguageRules lua;
        lua.keywords = words("and break do else elseif end for function goto if in local not or repeat return "
                             "then until while");
        lua.literals = words("true false nil");
        lua.lineComments = {QStringLiteral("--")};
        t.insert(QStringLiteral("lua"), lua);

        // Types, literals, block comments and the '@' prefix come from JavaScript; the backtick is
        // taken out of the quotes below.
        LanguageRules php = js;
        php.keywords = words("function return if else elseif foreach for while do switch case default break "
                             "continue new class extends implements public private protected static echo "
                             "namespace use try catch throw array fn match");
        php.lineComments = {QStringLiteral("//"), QStringLiteral("#")};
        php.quotes = QStringLiteral("\"'");
        t.insert(QStringLiteral("php"), php);
        return t;
    }();
    return table;
}

// Maps every accepted spelling to its canonical name. The canonical name has to be in its own list
// too, since it is looked up like any other spelling. Spellings must be lower case, because
// canonicalCodeLanguage lower-cases its argument, and one listed twice would go to the later
// entry.
const QHash<QString, QString> &aliases()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> a;
        const auto add = [&a](const char *canonical, const char *list) {
            for (const QString &w : QString::fromLatin1(list).split(u' ', Qt::SkipEmptyParts))
                a.insert(w, QString::fromLatin1(canonical));
        };
        add("cpp", "c cpp c++ cc cxx h hpp hh hxx objc objectivec arduino");
        add("csharp", "c# cs csharp");
        add("java", "java");
        add("kotlin", "kotlin kt kts");
        add("javascript", "js javascript jsx mjs cjs ts typescript tsx node");
        add("python", "py python python3 gyp");
        add("rust", "rs rust");
        add("go", "go golang");
        add("swift", "swift");
        add("ruby", "rb ruby gemspec");
        add("bash", "sh bash shell zsh console shellsession");
        add("sql", "sql sqlite postgres postgresql mysql");
        add("json", "json jsonc");
        add("yaml", "yaml yml");
        add("css", "css scss less");
        add("xml", "xml html xhtml svg plist vue");
        add("lua", "lua");
        add("php", "php");
        return a;
    }();
    return table;
}

// Used for unknown languages: with no word lists, only comments, strings and numbers are coloured.
const LanguageRules &genericRules()
{
    static const LanguageRules rules = [] {
        LanguageRules g;
        g.lineComments = {QStringLiteral("//"), QStringLiteral("#")};
        g.quotes = QStringLiteral("\"'`");
        return g;
    }();
    return rules;
}

bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

} // namespace

// An unknown or empty language gives an empty string, which tokenizeCodeLine takes as the sign to
// use the generic rules.
QString canonicalCodeLanguage(const QString &fenceLanguage)
{
    return aliases().value(fenceLanguage.toLower());
}

QList<CodeToken> tokenizeCodeLine(QStringView line, const QString &language)
{
    const QString canonical = canonicalCodeLanguage(language);
    // Indexing a const QHash returns a value, so this reference is bound to a temporary and keeps
    // it alive until the function ends. The copy is cheap because Qt's containers share their
    // data. A name without an entry would give default rules, not a new entry.
    const LanguageRules &rules = canonical.isEmpty() ? genericRules() : languages()[canonical];
    QList<CodeToken> tokens;
    const qsizetype n = line.size();

    if (!rules.metaPrefix.isNull()) {
        qsizetype first = 0;
        while (first < n && line[first].isSpace())
            ++first;
        // The prefix counts only as the first non-blank character. "  #include <x>" gives one
        // span, start 2 and length 12, and nothing after it is scanned, trailing comments
        // included.
        if (first < n && line[first] == rules.metaPrefix) {
            tokens.append({int(first), int(n - first), CodeTokenKind::meta});
            return tokens;
        }
    }

    qsizetype i = 0;
    while (i < n) {
        const QChar c = line[i];
        // Comments.
        bool matched = false;
        for (const QString &comment : rules.lineComments) {
            // "#" starts a comment only at a word boundary ("a#b" is no comment).
            if (line.mid(i).startsWith(comment) && (comment != u"#" || i == 0 || line[i - 1].isSpace())) {
                tokens.append({int(i), int(n - i), CodeTokenKind::comment});
                return tokens;
            }
        }
        if (!rules.blockOpen.isEmpty() && line.mid(i).startsWith(rules.blockOpen)) {
            const qsizetype close = line.indexOf(rules.blockClose, i + rules.blockOpen.size());
            const qsizetype end = close < 0 ? n : close + rules.blockClose.size();
            tokens.append({int(i), int(end - i), CodeTokenKind::comment});
            i = end;
            continue;
        }
        // Strings, with backslash escapes.
        if (rules.quotes.contains(c)) {
            qsizetype j = i + 1;
            while (j < n && line[j] != c) {
                // A backslash skips the next character, so an escaped quote doesn't end the
                // string: "a\"b" is one span of six characters.
                if (line[j] == u'\\')
                    ++j;
                ++j;
            }
            // An unclosed string leaves j at n, and a backslash as the last character leaves it at
            // n + 1; the limit keeps the span inside the line.
            const qsizetype end = std::min(n, j + 1);
            tokens.append({int(i), int(end - i), CodeTokenKind::string});
            i = end;
            continue;
        }
        // Numbers not glued to a word.
        if (c.isDigit() && (i == 0 || !isWordChar(line[i - 1]))) {
            qsizetype j = i + 1;
            // A loose match, not a number parser: 0x1F, 1_000 and 3.14f are each one span, while
            // 1e-5 gives 1e and 5 with the minus sign uncoloured.
            while (j < n && (line[j].isLetterOrNumber() || line[j] == u'.' || line[j] == u'_'))
                ++j;
            tokens.append({int(i), int(j - i), CodeTokenKind::number});
            i = j;
            continue;
        }
        // A word character must follow, so a lone '@' gets no span. Dots and hyphens belong to the
        // name: "@app.route" is one span of ten characters.
        if (!rules.decoratorPrefix.isNull() && c == rules.decoratorPrefix && i + 1 < n && isWordChar(line[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && (isWordChar(line[j]) || line[j] == u'-' || line[j] == u'.'))
                ++j;
            tokens.append({int(i), int(j - i), CodeTokenKind::meta});
            i = j;
            continue;
        }
        if (isWordChar(c)) {
            qsizetype j = i + 1;
            // In CSS the hyphen is part of a word, so "font-face" can match as a whole; elsewhere
            // a-b stays two words.
            while (j < n && (isWordChar(line[j]) || (canonical == u"css" && line[j] == u'-')))
                ++j;
            QString word = line.mid(i, j - i).toString();
            if (rules.caseInsensitive)
                word = word.toLower();
            // A word found in more than one list takes the first kind tested. One found in none
            // gets no span but is still passed over whole, so the "for" in "format" isn't
            // coloured.
            if (rules.keywords.contains(word))
                tokens.append({int(i), int(j - i), CodeTokenKind::keyword});
            else if (rules.literals.contains(word))
                tokens.append({int(i), int(j - i), CodeTokenKind::literal});
            else if (rules.types.contains(word))
                tokens.append({int(i), int(j - i), CodeTokenKind::builtIn});
            i = j;
            matched = true;
        }
        if (!matched)
            ++i;
    }
    return tokens;
}

CodeTheme::CodeTheme(QString name, QColor plain, QList<QColor> colors)
    : m_name(std::move(name)), m_plain(std::move(plain)), m_colors(std::move(colors))
{
}

// Both themes are built on the first call and live until the program ends, so the returned
// reference stays valid. A name other than the dark theme's gives the light one, unknown names
// included.
const CodeTheme &CodeTheme::named(const QString &name)
{
    static const auto make = [](const QString &themeName, const codethemes::ThemeTable &table) {
        QList<QColor> colors;
        // The order is kept because color() uses a kind's number as the position in this list.
        for (const QString &c : table.colors)
            colors.append(QColor(c));
        return CodeTheme(themeName, QColor(table.plain), colors);
    };
    static const CodeTheme light = make(QStringLiteral("atom-one-light"), codethemes::atomOneLight());
    static const CodeTheme dark = make(QStringLiteral("tomorrow-night-blue"), codethemes::tomorrowNightBlue());
    return name == dark.name() ? dark : light;
}

const CodeTheme &CodeTheme::forAppearance(bool dark)
{
    // These names must match those given in named(); a dark name spelt differently would yield the
    // light theme.
    return named(dark ? QStringLiteral("tomorrow-night-blue") : QStringLiteral("atom-one-light"));
}

QColor CodeTheme::color(CodeTokenKind kind) const
{
    const int index = int(kind);
    // A kind beyond the end of the theme's list falls back to the plain text colour, so a list may
    // be shorter than the set of kinds.
    return index < m_colors.size() ? m_colors[index] : m_plain;
}

} // namespace vesk
