#pragma once

// Helpers shared by the store's source files.

#include "library/catalog/CatalogDatabase.h"

#include <QString>
#include <QUuid>

#include <exception>

namespace vesk::storesupport {

// The description a failure log line carries: a database error's
// description, else an application error's text, else what().
[[nodiscard]] QString describe(const std::exception &error);
void logFailure(const QString &operation, const std::exception &error);
[[nodiscard]] inline QString idText(const QUuid &id)
{
    return CatalogDatabase::uuidText(id);
}

} // namespace vesk::storesupport
