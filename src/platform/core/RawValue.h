#pragma once

// Shared shape of the enumerations with text raw values: each one offers
// `QString toRawValue(E)` as a plain overload and specialises these two
// templates. Lookup is exact and case-sensitive; any other text gives no
// value, and the caller picks its fallback.

#include <QList>
#include <QString>

#include <optional>

namespace vesk {

template <typename E>
std::optional<E> fromRawValue(const QString &raw);

// Every case in declaration order (the order of menus built from it).
template <typename E>
QList<E> allCases();

} // namespace vesk
