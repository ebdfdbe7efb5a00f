/*
 * Turns the argument list into a checked CliCommand, or throws a usage CliFailure whose message
 * ends with a pointer to --help. parseCommandLine works in two passes: the first sorts arguments
 * into flags, words and options without judging them, the second holds them against the command's
 * entry in commandShapes. Values with a fixed range or set are tested last, through the same
 * intOption and option calls that serve a finished CliCommand.
 */
#include "cli/CliCommand.h"

#include "platform/core/Text.h"

#include <QHash>
#include <QSet>

#include <limits>

namespace vesk::cli {

QString errorCodeName(ExitCode code)
{
    switch (code) {
    case ExitCode::done:
        return QStringLiteral("ok");
    case ExitCode::failure:
        return QStringLiteral("failure");
    case ExitCode::usage:
        return QStringLiteral("usage");
    case ExitCode::notFound:
        return QStringLiteral("not_found");
    case ExitCode::ambiguous:
        return QStringLiteral("ambiguous");
    case ExitCode::noLibrary:
        return QStringLiteral("no_library");
    case ExitCode::busy:
        return QStringLiteral("busy");
    }
    // Reached only by a number cast to ExitCode that matches no enumerator; the switch has no
    // default, so a compiler can warn when a new code is left out.
    return QStringLiteral("failure");
}

namespace {

struct CommandShape
{
    // Names with their leading dashes, as typed and as stored in CliCommand::options.
    QSet<QString> options;
    // Both bounds count the words left after the command and its subcommand are taken off.
    int minWords = 0;
    int maxWords = 0; // -1: any number
};

// The key is the full command, a group word and its subcommand joined by one space, exactly as
// parseCommandLine builds it. A new command needs an entry here before it parses at all.
const QHash<QString, CommandShape> &commandShapes()
{
    // Built once and shared, so iterators from separate calls belong to the same hash and can be
    // compared.
    static const QHash<QString, CommandShape> shapes{
        {QStringLiteral("search"), {{QStringLiteral("--limit")}, 1, -1}},
        {QStringLiteral("items list"),
         {{QStringLiteral("--collection"), QStringLiteral("--tag"), QStringLiteral("--search"), QStringLiteral("--sort"),
           QStringLiteral("--limit")},
          0,
          0}},
        {QStringLiteral("items show"), {{}, 1, 1}},
        {QStringLiteral("items read"), {{QStringLiteral("--pages")}, 1, 1}},
        {QStringLiteral("collections list"), {{}, 0, 0}},
        {QStringLiteral("collections create"), {{}, 1, -1}},
        {QStringLiteral("collections add"), {{}, 2, 2}},
        {QStringLiteral("tags list"), {{}, 0, 0}},
        {QStringLiteral("tags create"), {{}, 1, -1}},
        {QStringLiteral("tags add"), {{}, 2, 2}},
        {QStringLiteral("status"), {{}, 1, 2}},
    };
    return shapes;
}


// Being noreturn, it lets callers use a value straight after the check that would have thrown.
[[noreturn]] void usageError(const QString &message)
{
    throw CliFailure(ExitCode::usage, message + QStringLiteral(" Run \"vesk --help\" for the commands."));
}

} // namespace

// An option given as "--tag=" is present with an empty text, which differs from none.
std::optional<QString> CliCommand::option(const QString &name) const
{
    const auto it = options.constFind(name);
    if (it == options.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<int> CliCommand::intOption(const QString &name, int min, int max) const
{
    const std::optional<QString> text = option(name);
    if (!text)
        return std::nullopt;
    // The range test runs on 64 bits before the narrowing to int: 5000000000 ends as a usage error
    // instead of wrapping to a small number.
    const std::optional<std::int64_t> value = text::parseDecimalInteger(*text);
    if (!value || *value < min || *value > max)
        usageError(name + QStringLiteral(" takes a number from ") + QString::number(min) + QStringLiteral(" to ")
                   + QString::number(max) + QStringLiteral(", not \"") + *text + QStringLiteral("\"."));
    return int(*value);
}

CliCommand parseCommandLine(const QStringList &arguments)
{
    CliCommand parsed;
    QStringList words;
    struct GivenOption
    {
        QString name;
        std::optional<QString> value;
    };
    // A list and not a map, so that a repeated option survives until the second pass can refuse
    // it.
    QList<GivenOption> options;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (optionsEnded) {
            words.append(argument);
        } else if (argument == QLatin1String("--")) {
            // The first "--" is dropped; whatever follows is a word, even "--json" or another
            // "--".
            optionsEnded = true;
        } else if (argument == QLatin1String("--json")) {
            parsed.json = true;
        } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            parsed.help = true;
        } else if (argument.startsWith(QLatin1String("--"))) {
            // Splits at the first equals sign, so "--search=a=b" gives the value "a=b". Without
            // one, the next argument is taken as the value whatever it looks like, and the index
            // moves past it. A last option with nothing after it keeps no value and is refused
            // later, once the command is known.
            const qsizetype equals = argument.indexOf(QLatin1Char('='));
            if (equals > 0)
                options.append({argument.left(equals), argument.mid(equals + 1)});
            else if (i + 1 < arguments.size())
                options.append({argument, arguments.at(++i)});
            else
                options.append({argument, std::nullopt});
        } else {
            // Arguments with a single dash other than -h land here too, so "-5" is a plain word.
            words.append(argument);
        }
    }
    // Here command, words and options are still empty; a caller has to test help before it looks
    // at them.
    if (parsed.help)
        return parsed;
    if (words.isEmpty())
        usageError(QStringLiteral("No command given."));

    const QString first = words.takeFirst();
    // "collections add C I" becomes the command "collections add" with the words C and I. A wrong
    // subcommand passes this step and fails the lookup below.
    if (first == QLatin1String("items") || first == QLatin1String("collections") || first == QLatin1String("tags")) {
        if (words.isEmpty())
            usageError(QStringLiteral("\"") + first + QStringLiteral("\" needs a subcommand."));
        parsed.command = first + QLatin1Char(' ') + words.takeFirst();
    } else {
        parsed.command = first;
    }
    const auto shape = commandShapes().constFind(parsed.command);
    if (shape == commandShapes().constEnd())
        usageError(QStringLiteral("Unknown command \"") + parsed.command + QStringLiteral("\"."));

    // Options may stand before the command, as in "--limit 5 search cats", which is why they are
    // judged only now. An unknown name is reported before its missing value.
    for (const GivenOption &given : std::as_const(options)) {
        if (!shape->options.contains(given.name))
            usageError(QStringLiteral("Unknown option ") + given.name + QStringLiteral(" for \"") + parsed.command
                       + QStringLiteral("\"."));
        if (!given.value)
            usageError(given.name + QStringLiteral(" needs a value."));
        if (parsed.options.contains(given.name))
            usageError(given.name + QStringLiteral(" is given twice."));
        parsed.options.insert(given.name, *given.value);
    }
    if (words.size() < shape->minWords)
        usageError(QStringLiteral("\"") + parsed.command + QStringLiteral("\" needs more arguments."));
    // The word at index maxWords is the first one too many: "items show a b" allows one word and
    // names "b".
    if (shape->maxWords >= 0 && words.size() > shape->maxWords)
        usageError(QStringLiteral("Unexpected argument \"") + words.at(shape->maxWords) + QStringLiteral("\"."));
    parsed.words = words;
    // Values are checked before the library is opened: a usage error never
    // waits for a lock or depends on the library.
    if (parsed.command == QLatin1String("search"))
        (void)parsed.intOption(QStringLiteral("--limit"), 1, kMaxSearchLimit);
    if (parsed.command == QLatin1String("items list")) {
        (void)parsed.intOption(QStringLiteral("--limit"), 1, std::numeric_limits<int>::max());
        const std::optional<QString> sort = parsed.option(QStringLiteral("--sort"));
        if (sort && *sort != QLatin1String("title") && *sort != QLatin1String("author") && *sort != QLatin1String("date"))
            usageError(QStringLiteral("--sort takes title, author or date, not \"") + *sort + QStringLiteral("\"."));
    }
    // With one word, status has only its item and nothing to check. The comparison ignores case
    // but the word stays as typed, so "Reading" passes and reaches the command unchanged.
    if (parsed.command == QLatin1String("status") && parsed.words.size() == 2) {
        static const QStringList statuses{QStringLiteral("unread"), QStringLiteral("reading"),
                                          QStringLiteral("completed"), QStringLiteral("archived")};
        if (!statuses.contains(parsed.words.at(1).toLower()))
            usageError(QStringLiteral("A status is unread, reading, completed or archived, not \"") + parsed.words.at(1)
                       + QStringLiteral("\"."));
    }
    return parsed;
}

// Written by hand beside commandShapes, kMaxSearchLimit and ExitCode: a change to any of these has
// to be repeated in this text.
QString usageText()
{
    return QStringLiteral(
        "Usage: vesk [--json] <command>\n"
        "\n"
        "Commands:\n"
        "  search <query> [--limit N]             find items by cite key, DOI, title, author and full text (N at most 20)\n"
        "  items list [--collection C] [--tag T] [--search Q] [--sort title|author|date] [--limit N]\n"
        "  items show <item>                      an item's details\n"
        "  items read <item> [--pages SPEC]       an item's text (PDF pages such as 1-5 or 3,7,12)\n"
        "  collections list\n"
        "  collections create <name>\n"
        "  collections add <collection> <item>\n"
        "  tags list\n"
        "  tags create <name>\n"
        "  tags add <tag> <item>\n"
        "  status <item> [unread|reading|completed|archived]\n"
        "\n"
        "An item is named by its cite key, id or storage key; a collection or tag by its id or its name.\n"
        "With --json every answer is {\"data\": ..., \"meta\": {\"count\": N}} and every error\n"
        "{\"error\": {\"code\": ..., \"message\": ...}}.\n"
        "\n"
        "Exit codes: 0 done, 1 failure, 2 usage, 3 not found, 4 ambiguous, 5 no library, 6 busy.\n");
}

} // namespace vesk::cli
