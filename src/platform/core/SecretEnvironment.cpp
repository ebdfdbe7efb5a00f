/*
 * Sorts environment variables into secret and ordinary ones, by name first and by value second,
 * and keeps withdrawn ones in a mutex-guarded table. withdrawSecretsFromEnvironment() fills that
 * table and unsets the originals; environmentSecret() looks there before the live environment.
 * withoutSecrets() applies the same test to a copy and touches neither the table nor the process.
 */
#include "platform/core/SecretEnvironment.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>

#include <mutex>

namespace vesk {
namespace {

bool isSecretWord(const QString &word)
{
    static const QStringList whole = {
        QStringLiteral("KEY"),        QStringLiteral("KEYS"),        QStringLiteral("TOKEN"),
        QStringLiteral("TOKENS"),     QStringLiteral("SECRET"),      QStringLiteral("SECRETS"),
        QStringLiteral("PASSWORD"),   QStringLiteral("PASSWORDS"),   QStringLiteral("PASSWD"),
        QStringLiteral("PASSPHRASE"), QStringLiteral("CREDENTIAL"),  QStringLiteral("CREDENTIALS"),
        QStringLiteral("PAT"),
    };
    static const QStringList endings = {QStringLiteral("KEY"), QStringLiteral("TOKEN"), QStringLiteral("SECRET"),
                                        QStringLiteral("PASSWORD")};
    if (whole.contains(word))
        return true;
    // Covers joined words such as APIKEY. PAT is matched only as a whole word, since as an ending
    // it would also catch COMPAT.
    for (const QString &ending : endings)
        if (word.size() > ending.size() && word.endsWith(ending))
            return true;
    return false;
}

bool isCredentialURL(const QString &name, const QString &value)
{
    // Reached only when no word of the name matched: HTTP_PROXY keeps its URL, but a name such as
    // PROXY_TOKEN already counts as secret.
    if (name.endsWith(QLatin1String("_PROXY"), Qt::CaseInsensitive))
        return false;
    if (!value.contains(QLatin1String("://")) || !value.contains(QLatin1Char('@')))
        return false;
    const QUrl url(value.trimmed(), QUrl::StrictMode);
    // A URL with only a user name before the @ does not count; the password must be present and
    // not empty.
    return url.isValid() && !url.scheme().isEmpty() && !url.password().isEmpty();
}

struct Withdrawn
{
    std::mutex mutex;
    QHash<QString, QString> values;
};

Withdrawn &withdrawn()
{
    static Withdrawn table;
    return table;
}

} // namespace

bool isSecretEnvironmentVariable(const QString &name, const QString &value)
{
    static const QRegularExpression separators(QStringLiteral("[^A-Za-z0-9]+"));
    // For example, aws_secret-key becomes AWS, SECRET and KEY, and SECRET already decides it.
    const QStringList words = name.toUpper().split(separators, Qt::SkipEmptyParts);
    for (const QString &word : words)
        if (isSecretWord(word))
            return true;
    return isCredentialURL(name, value);
}

QStringList withdrawSecretsFromEnvironment(const QStringList &alsoNames)
{
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QStringList moved;
    Withdrawn &table = withdrawn();
    const std::lock_guard lock(table.mutex);
    // The names and values come from a snapshot, so unsetting variables inside the loop does not
    // disturb it.
    for (const QString &name : environment.keys()) {
        const QString value = environment.value(name);
        if (!alsoNames.contains(name) && !isSecretEnvironmentVariable(name, value))
            continue;
        // The value is stored before the variable is unset. Withdrawing the same name again
        // replaces the stored value.
        table.values.insert(name, value);
        qunsetenv(name.toLocal8Bit().constData());
        moved.append(name);
    }
    return moved;
}

std::optional<QString> environmentSecret(const QString &name)
{
    {
        Withdrawn &table = withdrawn();
        const std::lock_guard lock(table.mutex);
        const auto it = table.values.constFind(name);
        if (it != table.values.constEnd())
            return *it;
    }
    // A variable that is set but empty gives an empty string, not none, which is why its presence
    // is tested separately.
    const QByteArray local = name.toLocal8Bit();
    if (!qEnvironmentVariableIsSet(local.constData()))
        return std::nullopt;
    return qEnvironmentVariable(local.constData());
}

QProcessEnvironment withoutSecrets(QProcessEnvironment environment, const QStringList &alsoNames)
{
    // keys() returns its own list, so removing entries while walking it is fine.
    for (const QString &name : environment.keys())
        if (alsoNames.contains(name) || isSecretEnvironmentVariable(name, environment.value(name)))
            environment.remove(name);
    return environment;
}

} // namespace vesk
