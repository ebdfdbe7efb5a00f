/*
 * Finds the programs that skills need, reads their version line, and installs those that are
 * absent. A lookup tries the program folder, then the search paths a skill lists, then the PATH.
 * An install picks between Homebrew and a download; a download is fetched to a temporary file,
 * checked against its checksum if one is given, unpacked if it is an archive, and moved into the
 * program folder by a rename. Failures while installing are thrown, while lookups return an empty
 * optional. The calls block their thread, and some run a local event loop in it.
 */
#include "VeskAgent/skills/ToolResolver.h"

#include "VeskAgent/skills/SkillLoader.h"
#include "VeskAgent/skills/SkillPaths.h"
#include "platform/core/Files.h"
#include "platform/net/HttpExchange.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <zip.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace vesk::ToolResolver {

namespace {

QString resolverExpandHome(const QString &path)
{
    // Only the current user's home: "~user" names someone else's.
    if (path == QLatin1String("~"))
        return QDir::homePath();
    // mid(1) drops the tilde but keeps the slash: "~/bin/x" becomes the home path followed by
    // "/bin/x".
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

// Gives text in either case and reports bad bytes through the flag, so the caller must look at the
// flag before using the text as a path.
QString resolverDecodedUtf8(const QByteArray &bytes, bool *failed)
{
    std::optional<QString> text = files::decodeUtf8(bytes, {.endMayBeCut = true});
    *failed = !text;
    return text ? std::move(*text) : QString::fromUtf8(bytes);
}

// The lower-case hex SHA-256 of a file, read in pieces.
QByteArray installFileSha256(QFile &file)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The download has just been written through this same QFile, so its position is at the end;
    // without the seek the hash would cover no bytes.
    file.seek(0);
    hash.addData(&file);
    return hash.result().toHex();
}

// For local file trouble, kept apart from InstallError::downloadFailed. The message reads like:
// Could not write '/a/b': reason.
[[noreturn]] void throwInstallFileError(const QString &what, const QString &path, const QString &reason)
{
    throw VeskError(what + QStringLiteral(" '") + path + QStringLiteral("': ") + reason);
}

QString installExtractionFailed(const QString &reason)
{
    return QStringLiteral("Archive extraction failed: ") + reason;
}

// Closes an archive without writing anything back, which suits one opened read-only.
struct InstallZipDiscard
{
    void operator()(zip_t *archive) const { zip_discard(archive); }
};

struct InstallZipFileClose
{
    void operator()(zip_file_t *file) const { zip_fclose(file); }
};

// The text belongs to the archive's last error, so it has to be taken before another call on that
// archive.
QString installZipErrorText(zip_t *archive)
{
    return QString::fromLocal8Bit(zip_strerror(archive));
}

// Works on the name alone, before anything exists on disk. "/a" and "a/../b" are refused, the
// second even though it would end inside the folder, while "a..b" passes because only a whole ".."
// part counts.
bool zipEntryLeavesFolder(const QString &name)
{
    if (name.startsWith(QLatin1Char('/')))
        return true;
    const QStringList parts = name.split(QLatin1Char('/'));
    return parts.contains(QStringLiteral(".."));
}

// The body of a GET streamed to `sink`; throws downloadFailed for every
// way it can fail. Runs an event loop of the calling thread.
void fetchInstallDownload(const QUrl &address, QFile &sink, const InstallOptions &options)
{
    // The transfer timeout measures idle time, not the total, so a slow download that keeps moving
    // may take as long as it needs. Redirects are followed up to the given count, but not from
    // https down to http.
    QNetworkRequest request(address);
    request.setTransferTimeout(int(options.idleTimeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(options.maxRedirects);
    QNetworkAccessManager *network = net::HttpExchange::threadNetwork();

    // Records why the transfer was aborted here. After abort() the reply itself only reports a
    // cancelled operation, which would otherwise be read as a timeout further down.
    enum class Stop { none, status, tooLarge, writeFailed };
    Stop stop = Stop::none;
    int status = 0;
    qint64 received = 0;
    QString writeError;
    QEventLoop loop;
    // Released through deleteLater, since a QNetworkReply should not be deleted directly while its
    // signals may still be in delivery.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(network->get(request),
                                                                     [](QNetworkReply *r) { r->deleteLater(); });
    QNetworkReply *const raw = reply.get();
    auto statusOf = [raw] { return raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); };
    // Handles one batch of received bytes. Once a stop reason is set it does nothing more, so
    // signals that arrive during or after an abort cannot overwrite the reason or write to the
    // file.
    auto take = [&] {
        if (stop != Stop::none)
            return;
        status = statusOf();
        // A redirect's own body is never the program; any other status
        // than 200 ends the transfer.
        if (status != 200) {
            if (status >= 300 && status < 400)
                return;
            stop = Stop::status;
            raw->abort();
            return;
        }
        // A stated length over the limit ends the transfer before a byte is stored. The header may
        // be absent or wrong, so the bytes are counted below as well.
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > options.maxDownloadBytes) {
            stop = Stop::tooLarge;
            raw->abort();
            return;
        }
        const QByteArray chunk = raw->readAll();
        received += chunk.size();
        // Counted before writing, so the file never grows past the limit: with a limit of 100, 90
        // bytes stored and a chunk of 20, the total of 110 stops it at 90.
        if (received > options.maxDownloadBytes) {
            stop = Stop::tooLarge;
            raw->abort();
            return;
        }
        if (sink.write(chunk) != chunk.size()) {
            stop = Stop::writeFailed;
            writeError = sink.errorString();
            raw->abort();
        }
    };
    QObject::connect(raw, &QNetworkReply::readyRead, &loop, take);
    QObject::connect(raw, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished would not signal again, and the loop would then wait for
    // ever.
    if (!raw->isFinished())
        loop.exec();
    // Picks up bytes that came with the end of the transfer and were not yet read. An aborted
    // reply has a stop reason and is left alone.
    if (stop == Stop::none && raw->isOpen())
        take();

    // Our own stop reasons are tested before the reply's error, because each of them was followed
    // by an abort.
    if (stop == Stop::tooLarge)
        throw InstallError::downloadFailed(QString::fromLatin1(kTooLargeMessage));
    if (stop == Stop::writeFailed)
        throwInstallFileError(QStringLiteral("Could not write"), sink.fileName(), writeError);
    // Read again because a reply without a body may never have reached the handler above. A 404
    // with no content is reported here as "HTTP 404", not with Qt's own error text.
    status = statusOf();
    const QNetworkReply::NetworkError error = raw->error();
    if (stop == Stop::status || (status != 0 && status != 200 && (error == QNetworkReply::NoError
                                                                  || net::HttpExchange::isStatusError(error, status))))
        throw InstallError::downloadFailed(QStringLiteral("HTTP ") + QString::number(status));
    if (error != QNetworkReply::NoError) {
        // Qt ends a transfer past its idle time as "cancelled".
        throw InstallError::downloadFailed(error == QNetworkReply::OperationCanceledError
                                               ? QStringLiteral("The request timed out")
                                               : raw->errorString());
    }
    // Catches what is left: a reply that ended without an error but also without status 200.
    if (status != 200)
        throw InstallError::downloadFailed(QStringLiteral("HTTP ") + QString::number(status));
    if (received == 0)
        throw InstallError::downloadFailed(QString::fromLatin1(kNoDataMessage));
    // The bytes may still sit in QFile's buffer; a full disk can show up only here.
    if (!sink.flush())
        throwInstallFileError(QStringLiteral("Could not write"), sink.fileName(), sink.errorString());
}

// Puts a copy of `source` at binDirectory()/name with mode 0755 in one
// rename, so a failure leaves the previous program as it was.
void placeInstalledProgram(const QString &source, const QString &name)
{
    const QString folder = binDirectory();
    const QString destination = folder + QLatin1Char('/') + name;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throwInstallFileError(QStringLiteral("Could not read"), source, in.errorString());
    // Created in the program folder itself, since rename() works only within one file system and
    // the system's temporary folder may be on another. The leading dot keeps the half-written copy
    // out of plain listings.
    QTemporaryFile out(folder + QStringLiteral("/.") + name + QStringLiteral(".XXXXXX"));
    if (!out.open())
        throwInstallFileError(QStringLiteral("Could not write"), out.fileTemplate(), out.errorString());
    char buffer[1 << 16];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0)
            throwInstallFileError(QStringLiteral("Could not read"), source, in.errorString());
        if (n == 0)
            break;
        if (out.write(buffer, n) != n)
            throwInstallFileError(QStringLiteral("Could not write"), out.fileName(), out.errorString());
    }
    // Flushed before the rename, so that the program does not appear under its final name with its
    // last bytes still in memory.
    if (!out.flush())
        throwInstallFileError(QStringLiteral("Could not write"), out.fileName(), out.errorString());
    // Needed because QTemporaryFile creates its file for the owner only and without execute
    // permission. Set on the open handle before the rename, so the program is executable from the
    // moment it appears.
    if (::fchmod(out.handle(), 0755) != 0)
        throwInstallFileError(QStringLiteral("Could not set the permissions of"), out.fileName(),
                       QString::fromLocal8Bit(std::strerror(errno)));
    // rename() cannot replace a folder with a file, so a real folder of that name is removed
    // first. A link to a folder is left to rename(), which replaces the link and not its target.
    const QFileInfo existing(destination);
    if (existing.isDir() && !existing.isSymLink())
        files::removeItemIgnoringErrors(destination);
    if (::rename(QFile::encodeName(out.fileName()).constData(), QFile::encodeName(destination).constData()) != 0)
        throwInstallFileError(QStringLiteral("Could not move the program to"), destination,
                       QString::fromLocal8Bit(std::strerror(errno)));
    // The temporary name no longer exists after the rename. On every earlier throw automatic
    // removal is still on and deletes the partial copy.
    out.setAutoRemove(false);
}

// Removes the folder whichever way the scope is left.
struct InstallExtractionFolder
{
    QString path;
    ~InstallExtractionFolder()
    {
        // An empty path means the folder was not created by this run, so there is nothing to
        // remove.
        if (!path.isEmpty())
            files::removeItemIgnoringErrors(path);
    }
};

} // namespace

// Guards every place where a name is joined to a folder: "tool" passes, while "", "..", and "a/b"
// do not, so the result stays directly inside that folder.
bool isPlainProgramName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

bool isExecutableFile(const QString &path)
{
    // stat() follows links, so a link to a program counts. Folders usually carry the execute bit
    // too, which is why a regular file is required before access() is asked.
    const QByteArray native = QFile::encodeName(path);
    struct stat info{};
    if (path.isEmpty() || ::stat(native.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    return ::access(native.constData(), X_OK) == 0;
}

// Finds a program by name, letting the user's skills say where to look. The skills are loaded from
// disk on each call, so edits to them count at once.
std::optional<QString> resolve(const QString &name)
{
    if (!isPlainProgramName(name))
        return std::nullopt;
    const QString skills = agent::SkillPaths::userSkillsDirectory();
    if (!skills.isEmpty()) {
        const agent::SkillLoadResult loaded = agent::SkillLoader::loadSkills({skills}, agent::SkillSource::user);
        for (const agent::AgentSkill &skill : loaded.skills) {
            if (!skill.requirements || !skill.requirements->bins)
                continue;
            for (const agent::BinRequirement &bin : *skill.requirements->bins) {
                if (bin.name != name)
                    continue;
                if (std::optional<QString> found = findBinary(bin))
                    return found;
                // Only the first requirement of this name in a skill is tried; the search then
                // goes on with the next skill, whose search paths may differ.
                break;
            }
        }
    }
    // Reached when no skill names the program or none of their search paths has it. This still
    // covers the program folder and the PATH.
    return findBinary(name, {});
}

// The first hit wins, so an installed copy hides one of the same name listed by a skill or found
// on the PATH.
std::optional<QString> findBinary(const QString &name, const QStringList &searchPaths)
{
    if (!isPlainProgramName(name))
        return std::nullopt;
    // Where installs go comes first, wherever the data folder lies.
    const QString folder = binDirectory();
    if (!folder.isEmpty() && isExecutableFile(folder + QLatin1Char('/') + name))
        return folder + QLatin1Char('/') + name;
    // Each entry is the full path of a program, not a folder to look in: "~/x/tool" is tested as
    // it stands once the tilde is expanded.
    for (const QString &listed : searchPaths) {
        const QString path = resolverExpandHome(listed);
        if (isExecutableFile(path))
            return path;
    }
    return which(name);
}

// Unpacks the optional search paths for the overload above; absent paths mean an empty list.
std::optional<QString> findBinary(const agent::BinRequirement &requirement)
{
    QStringList paths;
    if (requirement.searchPaths)
        for (const QString &path : *requirement.searchPaths)
            paths << path;
    return findBinary(requirement.name, paths);
}

// Asks the system's which command, started through env so that it is itself found on the PATH. An
// empty result covers a failed start, a crash, a nonzero exit code and output that is empty or not
// UTF-8.
std::optional<QString> which(const QString &name)
{
    QProcess process;
    process.setProgram(QStringLiteral("/usr/bin/env"));
    // The name is one argument: no shell sees it.
    process.setArguments({QStringLiteral("which"), name});
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    // The -1 waits without a time limit, here and in the wait for the end.
    if (!process.waitForStarted(-1))
        return std::nullopt;
    process.waitForFinished(-1);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    bool failed = false;
    // Trimming takes off the line feed that which prints after the path.
    const QString text = resolverDecodedUtf8(process.readAllStandardOutput(), &failed).trimmed();
    if (failed || text.isEmpty())
        return std::nullopt;
    return text;
}

// Runs the program and returns the first line of its output, standard error included. A program
// that succeeds but prints nothing gives an empty string, not an empty optional.
std::optional<QString> versionOutput(const QString &program, const QStringList &arguments,
                                      std::chrono::milliseconds timeLimit)
{
    // Without arguments the program would start its normal work instead of printing a version, so
    // it is not run.
    if (arguments.isEmpty())
        return std::nullopt;
    QByteArray output;
    QEventLoop loop;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    // Its own group, so whatever it starts is stopped with it.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    // Read as it comes, so a program printing without end neither fills
    // memory nor blocks on a full pipe; what passes the cap is dropped.
    auto drain = [&] {
        const QByteArray chunk = process.readAll();
        // Reading goes on when no room is left, so the program can finish. With 10 bytes of room
        // and a chunk of 30, the first 10 are kept.
        const qint64 room = kVersionOutputCap - output.size();
        if (room > 0)
            output.append(chunk.left(room));
    };
    QObject::connect(&process, &QProcess::readyRead, &loop, drain);
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    process.start();
    if (!process.waitForStarted(-1))
        return std::nullopt;
    // Taken while the process is known to have started, as processId() is 0 once it has ended. The
    // child made itself group leader, so its process id is also the group id, and a negative id in
    // kill() addresses the whole group.
    const auto group = static_cast<pid_t>(process.processId());
    bool killed = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        killed = true;
        ::kill(-group, SIGKILL);
    });
    limit.start(timeLimit);
    // A short-lived program may already have ended while its start was awaited. Its finished
    // signal would then be past, and the loop would run until the time limit.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    // Stopping the timer keeps it from marking a finished run as killed. The group is then
    // signalled in any case, since the program may have left children running.
    limit.stop();
    ::kill(-group, SIGKILL);
    // Takes output that arrived between the last read and the end of the process.
    drain();
    if (killed || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    // Stateful: a character cut by the cap is not an error.
    const std::optional<QString> decoded = files::decodeUtf8(output, {.endMayBeCut = true});
    if (!decoded)
        return std::nullopt;
    // Trimmed before the line is cut, so leading blank lines do not count: "\ntool 1.2\nmore"
    // gives "tool 1.2".
    const QString text = decoded->trimmed();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\n') || text.at(i) == QLatin1Char('\r'))
            return text.left(i);
    }
    return text;
}

// --- Installing -----------------------------------------------------------------

InstallError InstallError::noInstallMethod(const QString &name)
{
    return {Kind::noInstallMethod, QStringLiteral("No install method defined for '") + name + QStringLiteral("'.")};
}

// A status of -1 stands for a brew that crashed instead of exiting.
InstallError InstallError::brewFailed(const QString &formula, int status)
{
    return {Kind::brewFailed, QStringLiteral("brew install ") + formula + QStringLiteral(" failed with exit code ")
                                  + QString::number(status) + QLatin1Char('.')};
}

InstallError InstallError::downloadFailed(const QString &message)
{
    return {Kind::downloadFailed, QStringLiteral("Download failed: ") + message};
}

InstallError InstallError::invalidName(const QString &name)
{
    return {Kind::invalidName, QStringLiteral("Invalid program name '") + name + QStringLiteral("'.")};
}

InstallError InstallError::invalidFormula(const QString &formula)
{
    return {Kind::invalidFormula, QStringLiteral("Invalid Homebrew formula '") + formula + QStringLiteral("'.")};
}

InstallError InstallError::uncheckedDownload(const QString &name, const QString &address)
{
    return {Kind::uncheckedDownload, QLatin1Char('\'') + name + QStringLiteral("' from ") + address
                                         + QStringLiteral(" has no pinned checksum, so it was not installed.")};
}

InstallError InstallError::wrongProcessor(const QString &name, const QString &built, const QString &here)
{
    return {Kind::wrongProcessor, QLatin1Char('\'') + name + QStringLiteral("' is built for ") + built
                                      + QStringLiteral(" processors; this computer has ") + here + QLatin1Char('.')};
}

namespace {

// The words downloads use for a processor, folded to one name each.
std::optional<QString> processorNamed(const QString &word)
{
    // Folding makes the words comparable with ==: "AMD64" and "x64" both become "x86_64". An
    // unknown word gives an empty optional, and each caller chooses its own fallback.
    const QString w = word.toLower();
    if (w == QLatin1String("x86_64") || w == QLatin1String("amd64") || w == QLatin1String("x64")
        || w == QLatin1String("x86-64"))
        return QStringLiteral("x86_64");
    if (w == QLatin1String("aarch64") || w == QLatin1String("arm64"))
        return QStringLiteral("aarch64");
    if (w == QLatin1String("i386") || w == QLatin1String("i686") || w == QLatin1String("x86"))
        return QStringLiteral("i386");
    if (w == QLatin1String("armv7") || w == QLatin1String("armhf") || w == QLatin1String("arm"))
        return QStringLiteral("arm");
    return std::nullopt;
}

} // namespace

// Tells which processor a download is built for, from the stated value or else from the file name.
// An empty result means unknown, and install() then goes ahead without a processor check.
std::optional<QString> downloadProcessor(const agent::InstallMethod &method)
{
    // A stated processor wins over the file name. One that is not in the table is kept in lower
    // case, so it can still equal a host whose name is not in the table either.
    if (method.arch && !method.arch->isEmpty())
        return processorNamed(*method.arch).value_or(method.arch->toLower());
    if (!method.url)
        return std::nullopt;
    // The optional ending keeps "x86_64" in one piece; split at the underscore, it would give
    // "x86" and be taken for i386. In "tool-linux-amd64.tar.gz" the words "tool" and "linux" name
    // nothing, and "amd64" gives x86_64.
    static const QRegularExpression words(QStringLiteral("[A-Za-z0-9]+(?:[_-]64)?"));
    const QString file = QUrl(*method.url).fileName();
    for (auto it = words.globalMatch(file); it.hasNext();)
        if (const std::optional<QString> named = processorNamed(it.next().captured(0)))
            return named;
    return std::nullopt;
}

// Passes through the same table as the download's processor, so that the two can be compared as
// strings.
QString hostProcessor()
{
    return processorNamed(QSysInfo::currentCpuArchitecture()).value_or(QSysInfo::currentCpuArchitecture());
}

// Accepts a bare name or one with up to two slashes: "a" and "a/b/c" pass, "a/b/c/d" does not.
// Each part must begin with a letter or digit, so a formula such as "--x" cannot reach brew as an
// option.
bool isPlainFormulaName(const QString &formula)
{
    static const QRegularExpression shape(
        QStringLiteral("^[A-Za-z0-9][A-Za-z0-9@+._-]*(?:/[A-Za-z0-9][A-Za-z0-9@+._-]*){0,2}$"));
    return shape.match(formula).hasMatch() && !formula.contains(QStringLiteral(".."));
}

QString binDirectory()
{
    return agent::SkillPaths::binDirectory();
}

// Chooses the way to install. Homebrew is preferred when it is present, and the download is the
// fallback, unless the download is for another processor, which leaves Homebrew as the only
// choice. Names are checked before any process or transfer starts.
void install(const agent::BinRequirement &requirement, const InstallOptions &options)
{
    if (!isPlainProgramName(requirement.name))
        throw InstallError::invalidName(requirement.name);
    const std::optional<QString> formula = requirement.install ? requirement.install->brew : std::nullopt;
    const std::optional<QString> url = requirement.install ? requirement.install->url : std::nullopt;
    if (!formula && !url)
        throw InstallError::noInstallMethod(requirement.name);
    if (formula && !isPlainFormulaName(*formula))
        throw InstallError::invalidFormula(*formula);
    if (url) {
        // A processor set in the options is compared as it stands, so it must use the folded form:
        // "x86_64", not "amd64".
        const QString here = options.processor.isEmpty() ? hostProcessor() : options.processor;
        if (const std::optional<QString> built = downloadProcessor(*requirement.install); built && *built != here) {
            // The download would not run here; Homebrew builds for this one.
            if (!formula || !which(QStringLiteral("brew")))
                throw InstallError::wrongProcessor(requirement.name, *built, here);
            brewInstall(*formula);
            return;
        }
    }
    // which() is asked first, so a computer without Homebrew goes straight to the download.
    if (formula && which(QStringLiteral("brew"))) {
        try {
            brewInstall(*formula);
            return;
        } catch (const InstallError &) {
            // Set aside: the download may still do.
        }
    }
    if (url) {
        downloadAndInstall(*url, requirement.name, requirement.install->sha256, options);
        return;
    }
    // Only a requirement with a formula and no url gets here, since one of the two is known to be
    // set. A failure is now thrown to the caller, as there is no other method left.
    brewInstall(*formula);
}

// Runs brew directly with the formula as one argument and waits for it without a time limit. Its
// output is discarded, so the exit code is all that a failure can report.
void brewInstall(const QString &formula)
{
    QProcess process;
    process.setProgram(QStringLiteral("/usr/bin/env"));
    process.setArguments({QStringLiteral("brew"), QStringLiteral("install"), formula});
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1))
        throw VeskError(process.errorString());
    process.waitForFinished(-1);
    const int status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (status != 0)
        throw InstallError::brewFailed(formula, status);
}

// Meant for unpacking: whatever the program, a nonzero exit or a crash is reported as a failed
// archive extraction. The program is given by full path and gets its arguments without a shell.
void runProcess(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1))
        throw VeskError(process.errorString());
    process.waitForFinished(-1);
    const int status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (status != 0)
        throw InstallError::downloadFailed(QStringLiteral("Archive extraction failed with exit code ")
                                           + QString::number(status) + QLatin1Char('.'));
}

// Reads a tar archive's table of contents and throws if it has too many entries or states too many
// bytes. Must run before the archive is unpacked, as the limits are not applied during unpacking.
void checkTarListing(const QString &archivePath, const InstallOptions &options)
{
    // The listing costs reading the archive once more, but nothing is
    // written before its entries and sizes are known.
    QProcess process;
    process.setProgram(QStringLiteral("/usr/bin/tar"));
    // Numeric owners keep the columns fixed: an owner name with a blank in it would move the size
    // out of the third field.
    process.setArguments({QStringLiteral("--numeric-owner"), QStringLiteral("-tvzf"), archivePath});
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1))
        throw VeskError(process.errorString());
    qint64 entries = 0;
    qint64 bytes = 0;
    QByteArray pending;
    // Consumes the complete lines in pending and leaves the rest for the next read: from "ab\ncd"
    // it takes "ab" and keeps "cd". With all set, a last line without a line feed is taken too.
    const auto takeLines = [&](bool all) {
        qsizetype start = 0;
        for (qsizetype end; (end = pending.indexOf('\n', start)) >= 0 || (all && start < pending.size()); start = end + 1) {
            if (end < 0)
                end = pending.size();
            // "-rwxr-xr-x 0/0 12345 2024-07-16 12:00 name": the third field.
            const QList<QByteArray> fields = pending.mid(start, end - start).simplified().split(' ');
            ++entries;
            if (fields.size() > 2)
                bytes += fields[2].toLongLong();
            // Checked after each line, so tar is stopped at the first entry past a limit and a
            // huge archive is not listed to its end.
            if (entries > options.maxArchiveEntries || bytes > options.maxUnpackedBytes) {
                // Waiting after the kill lets the process be gone before the exception destroys
                // the QProcess.
                process.kill();
                process.waitForFinished(-1);
                throw InstallError::downloadFailed(QString::fromLatin1(
                    entries > options.maxArchiveEntries ? kTooManyEntriesMessage : kUnpacksTooLargeMessage));
            }
        }
        pending.remove(0, start);
    };
    // The one-second wait only paces the loop; it is not a limit on the listing. It ends when tar
    // does, and the read after it collects output still buffered by then.
    while (process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(1000);
        pending += process.readAllStandardOutput();
        takeLines(false);
    }
    pending += process.readAllStandardOutput();
    takeLines(true);
    const int status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (status != 0)
        throw InstallError::downloadFailed(QStringLiteral("Archive extraction failed with exit code ")
                                           + QString::number(status) + QLatin1Char('.'));
}

// Looks through an unpacked archive for a regular file with exactly this name and returns the
// first one met; the walk has no set order. The execute bit is not required, because
// placeInstalledProgram() sets the mode itself.
std::optional<QString> findExecutable(const QString &name, const QString &folder)
{
    // Canonical because the temporary folder may itself be reached through a link; its plain path
    // would then not be a prefix of the canonical paths below.
    const QString top = QFileInfo(folder).canonicalFilePath();
    if (top.isEmpty())
        return std::nullopt;
    // Hidden entries are not listed, so hidden folders are not entered;
    // links to folders are not followed.
    QDirIterator walk(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        walk.next();
        const QFileInfo entry = walk.fileInfo();
        // A folder that bears the program's name is passed over but still walked into, so
        // "tool/tool" is found.
        if (entry.fileName() != name || entry.isSymLink() || !entry.isFile())
            continue;
        const QString real = entry.canonicalFilePath();
        // The added slash matters: without it "/t/ab/x" would count as lying inside "/t/a".
        if (!real.startsWith(top + QLatin1Char('/')))
            continue;
        return entry.absoluteFilePath();
    }
    return std::nullopt;
}

// Unpacks in three passes: stated sizes, then names and types, then the writing. An entry refused
// in the first two leaves nothing on disk; a failure in the third leaves partial files, which the
// caller's extraction folder removes.
void extractZip(const QString &archivePath, const QString &folder, const InstallOptions &options)
{
    int code = 0;
    std::unique_ptr<zip_t, InstallZipDiscard> archive(zip_open(QFile::encodeName(archivePath).constData(),
                                                        ZIP_RDONLY | ZIP_CHECKCONS, &code));
    // There is no archive to ask for its error when opening fails, so the text is made from the
    // returned code, and copied before the error is released.
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString text = QString::fromLocal8Bit(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw InstallError::downloadFailed(installExtractionFailed(text));
    }
    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count > options.maxArchiveEntries)
        throw InstallError::downloadFailed(QString::fromLatin1(kTooManyEntriesMessage));
    // Every entry is checked before the first is written; the sizes the
    // archive states are checked here, and the bytes written below.
    zip_uint64_t stated = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t info;
        zip_stat_init(&info);
        // Sizes that the archive does not state are skipped here and are caught by the count of
        // written bytes.
        if (zip_stat_index(archive.get(), zip_uint64_t(i), 0, &info) == 0 && (info.valid & ZIP_STAT_SIZE)) {
            stated += info.size;
            if (stated > zip_uint64_t(options.maxUnpackedBytes))
                throw InstallError::downloadFailed(QString::fromLatin1(kUnpacksTooLargeMessage));
        }
    }
    qint64 written = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *raw = zip_get_name(archive.get(), zip_uint64_t(i), 0);
        if (!raw)
            throw InstallError::downloadFailed(installExtractionFailed(installZipErrorText(archive.get())));
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(archive.get(), zip_uint64_t(i), 0, &system, &attributes) != 0)
            throw InstallError::downloadFailed(installExtractionFailed(installZipErrorText(archive.get())));
        // For entries made on Unix the upper 16 bits hold the file mode: 0xA1FF0000 shifted by 16
        // is 0xA1FF, octal 120777, a link. Links are refused because a later entry could be
        // written through one to a place outside the folder.
        const bool link = system == ZIP_OPSYS_UNIX && S_ISLNK(mode_t(attributes >> 16));
        if (link || zipEntryLeavesFolder(QString::fromUtf8(raw)))
            throw InstallError::downloadFailed(QString::fromLatin1(kOutsideEntryMessage));
    }
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString name = QString::fromUtf8(zip_get_name(archive.get(), zip_uint64_t(i), 0));
        const QString target = folder + QLatin1Char('/') + name;
        // A zip marks a folder by a slash at the end of its name; it has no content to read.
        if (name.endsWith(QLatin1Char('/'))) {
            if (!QDir().mkpath(target))
                throw InstallError::downloadFailed(installExtractionFailed(QStringLiteral("cannot create ") + name));
            continue;
        }
        // An archive may hold "a/b" with no entry for "a", so the parent is created here whatever
        // came before.
        if (!QDir().mkpath(QFileInfo(target).path()))
            throw InstallError::downloadFailed(installExtractionFailed(QStringLiteral("cannot create ") + name));
        std::unique_ptr<zip_file_t, InstallZipFileClose> entry(zip_fopen_index(archive.get(), zip_uint64_t(i), 0));
        if (!entry)
            throw InstallError::downloadFailed(installExtractionFailed(installZipErrorText(archive.get())));
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw InstallError::downloadFailed(installExtractionFailed(out.errorString()));
        char buffer[1 << 16];
        for (;;) {
            const zip_int64_t n = zip_fread(entry.get(), buffer, sizeof buffer);
            if (n < 0)
                throw InstallError::downloadFailed(
                    installExtractionFailed(QString::fromLocal8Bit(zip_error_strerror(zip_file_get_error(entry.get())))));
            if (n == 0)
                break;
            // Counts real bytes over all entries together, and before the write, so stated sizes
            // that are too small cannot take the output past the limit.
            written += n;
            if (written > options.maxUnpackedBytes)
                throw InstallError::downloadFailed(QString::fromLatin1(kUnpacksTooLargeMessage));
            if (out.write(buffer, n) != n)
                throw InstallError::downloadFailed(installExtractionFailed(out.errorString()));
        }
    }
}

// Fetches a program or an archive holding it, and installs it under the given name. The order is
// fixed: address and checksum rules before the transfer, the checksum before the content is used,
// the placing last. The temporary file and folder are removed on success and on every throw.
void downloadAndInstall(const QString &address, const QString &name, const std::optional<QString> &sha256,
                        const InstallOptions &options)
{
    if (!isPlainProgramName(name))
        throw InstallError::invalidName(name);
    const QString folder = binDirectory();
    // mkpath() also succeeds when the folder is already there.
    if (!QDir().mkpath(folder))
        throwInstallFileError(QStringLiteral("Could not create the folder"), folder, QStringLiteral("mkdir failed"));

    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        throw InstallError::downloadFailed(QStringLiteral("Invalid URL: ") + address);
    const QString scheme = url.scheme().toLower();
    // The host must be present as well, since an https address without one can still parse as
    // valid.
    const bool secure = scheme == QLatin1String("https") && !url.host().isEmpty();
    const bool loopback = options.allowLoopbackHttp && scheme == QLatin1String("http") && net::isLoopbackHost(url.host());
    if (!secure && !loopback)
        throw InstallError::downloadFailed(QStringLiteral("Insecure URL: ") + address);

    QTemporaryFile body(QDir::tempPath() + QStringLiteral("/VeskloreToolDownload-XXXXXX"));
    if (!body.open())
        throwInstallFileError(QStringLiteral("Could not write"), body.fileTemplate(), body.errorString());
    // Decided before the transfer, so a download that may not be installed is not fetched either.
    if (!sha256 && !options.allowUncheckedDownload)
        throw InstallError::uncheckedDownload(name, address);
    fetchInstallDownload(url, body, options);
    // The expected value is trimmed and put in lower case because the computed one is lower-case
    // hex and the comparison is exact.
    if (sha256 && installFileSha256(body) != sha256->trimmed().toLower().toLatin1())
        throw InstallError::downloadFailed(QString::fromLatin1(kChecksumMessage));
    // Closing keeps the file on disk until the object is destroyed, so it can be reopened by name
    // below.
    body.close();

    // The kind is judged by how the address ends, in either case of letters: ".TGZ" is a tar
    // archive. Any other ending means the body is the program itself.
    const QString lower = address.toLower();
    const bool zip = lower.endsWith(QLatin1String(".zip"));
    if (!zip && !lower.endsWith(QLatin1String(".tar.gz")) && !lower.endsWith(QLatin1String(".tgz"))) {
        placeInstalledProgram(body.fileName(), name);
        return;
    }
    InstallExtractionFolder extraction;
    const QString extractionPath = QDir::tempPath() + QStringLiteral("/VeskloreToolInstall-")
                                   + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    if (!QDir().mkdir(extractionPath))
        throwInstallFileError(QStringLiteral("Could not create the folder"), extractionPath, QStringLiteral("mkdir failed"));
    // Set only after mkdir() has succeeded, so a folder that already existed under this name would
    // not be deleted.
    extraction.path = extractionPath;
    if (zip) {
        extractZip(body.fileName(), extractionPath, options);
    } else {
        // The limits are checked on the listing first, because the tar run that follows unpacks
        // without them.
        checkTarListing(body.fileName(), options);
        // The last two options matter when running as root, where tar would otherwise restore the
        // owners and exact modes stored in the archive.
        runProcess(QStringLiteral("/usr/bin/tar"),
                   {QStringLiteral("-xzf"), body.fileName(), QStringLiteral("-C"), extractionPath,
                    QStringLiteral("--no-same-owner"), QStringLiteral("--no-same-permissions")});
    }
    const std::optional<QString> found = findExecutable(name, extractionPath);
    if (!found)
        throw InstallError::downloadFailed(QStringLiteral("Could not find executable '") + name
                                           + QStringLiteral("' in downloaded archive."));
    // Copies the program out while the extraction folder still exists; the folder is removed when
    // this function returns.
    placeInstalledProgram(*found, name);
}

} // namespace vesk::ToolResolver
