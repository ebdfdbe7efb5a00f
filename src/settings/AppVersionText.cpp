/*
 * Joins the application's version and the build id fixed at compile time into one line of text,
 * with a dash for whichever is missing.
 */
#include "settings/AppVersionText.h"

#include <QCoreApplication>

namespace vesk {

namespace {

QString partOrDash(const std::optional<QString> &part)
{
    return part && !part->isEmpty() ? *part : QStringLiteral("\u2014");
}

} // namespace

QString versionText(const std::optional<QString> &version, const std::optional<QString> &build)
{
    // Version 1.2 without a build id gives "1.2 (—)".
    return partOrDash(version) + QStringLiteral(" (") + partOrDash(build) + QLatin1Char(')');
}

std::optional<QString> compiledBuildId()
{
#ifdef VESK_BUILD_ID
    const QString id = QStringLiteral(VESK_BUILD_ID);
    if (!id.isEmpty())
        return id;
#endif
    return std::nullopt;
}

QString applicationVersionText()
{
    return versionText(QCoreApplication::applicationVersion(), compiledBuildId());
}

} // namespace vesk
