// The conversion of a fetched page by pandoc: fake converters
// written by the test stand in for the program, found through a skill or
// given directly. Whatever they do, the tool answers, and the page's
// temporary file is gone afterwards (the fixture checks the test's own
// temporary folder).
#include "WebFetchTestSupport.h"

#include "VeskAgent/SkillTree.h"
#include "VeskAgent/skills/ToolResolver.h"
#include "import/ImportProcess.h"
#include "platform/core/WorkerPool.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace web_fetch_converter_test {

using namespace vesk;
using namespace vesk::test;
using ai::JSONValue;
using namespace std::chrono_literals;

const QByteArray kPage = htmlPage("<title>Page</title>", "<p>first line</p><p></p><p>second line</p>");
// The reader keeps the title's text as the first paragraph.
const QString kFallback = QStringLiteral("Page\n\nfirst line\n\nsecond line");

class WebFetchConverterTest : public WebFetchFixture
{
protected:
    // A converter script under HOME; its path.
    QString converter(const QByteArray &body)
    {
        const QString path = tree.home() + "/converters/pandoc";
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("#!/bin/sh\n" + body);
        file.close();
        EXPECT_TRUE(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        return path;
    }
    WebFetchSettings using_(const QString &program)
    {
        WebFetchSettings s = settings();
        s.resolveProgram = [program](const QString &name) {
            return name == WebFetchTool::kConverterName ? std::optional<QString>(program) : std::nullopt;
        };
        return s;
    }
    // The content part of the answer for kPage (or `page`) through the
    // converter.
    QString convert(const WebFetchSettings &s, const QByteArray &page = kPage)
    {
        server.enqueue(htmlAnswer(page));
        const QString url = server.url("/page").toString();
        const agent::ToolOutput out = fetch({{"url", JSONValue::string(url)}}, s);
        EXPECT_FALSE(out.isError) << out.content.toStdString();
        const QString head = answer("Page", url, QString());
        EXPECT_TRUE(out.content.startsWith(head)) << out.content.toStdString();
        return out.content.mid(head.size());
    }

    agent::test::SkillTree tree; // HOME and the user skills folder
};

struct ConverterRow
{
    const char *label;
    const char *script;
    // The content expected; empty for the fallback.
    const char *content;
};

class ConverterRows : public WebFetchConverterTest, public ::testing::WithParamInterface<ConverterRow>
{
};

TEST_P(ConverterRows, GiveTheirOutputOrTheFallback)
{
    const ConverterRow &row = GetParam();
    const QString content = convert(using_(converter(row.script)));
    EXPECT_EQ(content, *row.content ? QString::fromUtf8(row.content) : kFallback);
}

INSTANTIATE_TEST_SUITE_P(
    WebFetchConverter, ConverterRows,
    ::testing::Values(
        // Exactly as printed, white space at both ends kept.
        ConverterRow{"UntrimmedSuccess", "printf '\\n  # Converted\\n\\ntext  \\n\\n'\n", "\n  # Converted\n\ntext  \n\n"},
        // The page's own bytes reach the converter in the file it is given.
        ConverterRow{"GetsThePageFile", "case \"$1\" in *.html) cat \"$1\";; esac\n",
                     "<html><head><title>Page</title></head><body><p>first line</p><p></p><p>second line</p></body></html>"},
        ConverterRow{"ExitOne", "echo '# Half done'; exit 1\n", ""},
        ConverterRow{"BlankOutput", "printf '  \\n\\t\\n  '\n", ""},
        ConverterRow{"InvalidUtf8", "printf '# Caf\\351\\n'\n", ""},
        ConverterRow{"KilledBySignal", "echo '# Partial'; kill -9 $$\n", ""}),
    [](const ::testing::TestParamInfo<ConverterRow> &info) { return std::string(info.param.label); });

TEST_F(WebFetchConverterTest, AConverterPastItsLimitIsStoppedEvenIfItIgnoresTerm)
{
    WebFetchSettings s = using_(converter("trap '' TERM\necho '# Too slow'\nwhile :; do sleep 1; done\n"));
    s.converterTimeLimit = 300ms;
    s.converterKillGrace = 300ms;
    EXPECT_EQ(convert(s), kFallback);
}

TEST_F(WebFetchConverterTest, TheConverterSeesOnlyPathAndHome)
{
    qputenv("VESK_SECRET_FOR_TEST", "must not pass");
    const QString content = convert(using_(converter("exec /usr/bin/env\n")));
    qunsetenv("VESK_SECRET_FOR_TEST");
    QStringList lines = content.split('\n', Qt::SkipEmptyParts);
    // The shell itself exports its working folder.
    lines.removeIf([](const QString &line) { return line.startsWith("PWD="); });
    lines.sort();
    const QString homePath = QDir::homePath();
    EXPECT_EQ(lines, (QStringList{"HOME=" + homePath, "PATH=" + importProcessSearchPath(homePath)}));
}

TEST_F(WebFetchConverterTest, TheRawBytesGoToTheConverterAndTheDecodedTextToTheFallback)
{
    // A Latin-1 page: the converter counts the bytes it was given, one per
    // letter; the fallback reads the letters.
    const QByteArray latin1 = "<html><head><meta charset=\"iso-8859-1\"><title>Page</title></head>"
                              "<body><p>\xE9\xE9\xE9</p></body></html>";
    EXPECT_EQ(convert(using_(converter("wc -c < \"$1\" | tr -d ' \\n'\n")), latin1), QString::number(latin1.size()));
    EXPECT_EQ(convert(using_(converter("exit 1\n")), latin1), QString::fromUtf8("Page\n\nééé"));
}

TEST_F(WebFetchConverterTest, AConverterThatCannotStartGivesTheFallback)
{
    EXPECT_EQ(convert(using_(tree.home() + "/converters/missing")), kFallback);
    const QString plain = converter("echo '# never'\n");
    ASSERT_TRUE(QFile(plain).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_EQ(convert(using_(plain)), kFallback);
}

TEST_F(WebFetchConverterTest, TheConverterIsFoundThroughTheUsersSkills)
{
    const QString program = converter("echo '# From the skill'\n");
    tree.file("markdown/SKILL.md", agent::test::namedSkill("markdown"));
    const QJsonObject manifest{
        {"requires", QJsonObject{{"bins", QJsonArray{QJsonObject{{"name", WebFetchTool::kConverterName},
                                                                 {"searchPaths", QJsonArray{program}}}}}}}};
    tree.file("markdown/skill.json", QJsonDocument(manifest).toJson());
    WebFetchSettings s = settings();
    s.resolveProgram = nullptr; // the real resolver
    EXPECT_EQ(convert(s), "# From the skill\n");
}

// A converter installed from the Skills page lands in the program folder,
// wherever the data folder is, and is the one fetch_web runs (URL import
// asks the same resolver), ahead of a system one.
class InstalledConverter : public WebFetchConverterTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(InstalledConverter, IsTheOneUsed)
{
    const bool movedDataFolder = GetParam();
    const QString dataHome = movedDataFolder ? tree.home() + "/elsewhere/data" : tree.home() + "/.local/share";
    if (movedDataFolder)
        qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome));
    else
        qunsetenv("XDG_DATA_HOME");
    const QByteArray program = "#!/bin/sh\necho '# From the installed converter'\n";
    ReplayServer downloads;
    downloads.enqueue(ReplayServer::Response::body(200, program, "application/octet-stream"));
    agent::BinRequirement requirement;
    requirement.name = WebFetchTool::kConverterName;
    requirement.install = agent::InstallMethod{
        .url = downloads.url("/pandoc").toString(),
        .sha256 = QString::fromLatin1(QCryptographicHash::hash(program, QCryptographicHash::Sha256).toHex())};
    ToolResolver::InstallOptions options;
    options.allowLoopbackHttp = true;
    auto installing = QtConcurrent::run(vesk::workerPool(), [requirement, options]() -> QString {
        try {
            ToolResolver::install(requirement, options);
            return {};
        } catch (const VeskError &error) {
            return error.userMessage();
        }
    });
    installing.waitForFinished();
    ASSERT_EQ(installing.result(), QString());
    const QString installed = dataHome + "/Vesklore/bin/" + WebFetchTool::kConverterName;
    EXPECT_TRUE(QFileInfo(installed).isExecutable()) << installed.toStdString();
    EXPECT_EQ(ToolResolver::findBinary(requirement), installed) << "what the Skills page shows as found";
    EXPECT_EQ(ToolResolver::resolve(WebFetchTool::kConverterName), installed);

    WebFetchSettings s = settings();
    s.resolveProgram = nullptr; // the real resolver
    EXPECT_EQ(convert(s), "# From the installed converter\n");
}

INSTANTIATE_TEST_SUITE_P(WebFetchConverter, InstalledConverter, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "MovedDataFolder" : "DefaultDataFolder");
                         });

} // namespace web_fetch_converter_test
