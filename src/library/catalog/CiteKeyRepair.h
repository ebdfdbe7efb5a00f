#pragma once

// A one-time repair of cite keys the rule made while an author text was
// one name: a list of people run together ("lidiariochristiangogolin…").
// Each such generated key is made again from the first person's family
// name, the title words and the record's year; every other key, typed or
// sound, stays. A catalogue migration; runs inside its transaction.

#include <QString>

namespace vesk {

namespace db {
class Database;
}

void regenerateRunTogetherCiteKeys(db::Database &db);

// The first of a base key's candidates (the base, then the base with "a"
// to "zz") that no item but `itemId` holds, read with one lookup of the
// keys that start with the base; the last candidate when all are taken,
// which the unique index then refuses. Runs inside the caller's catalogue
// write; throws the database's errors.
[[nodiscard]] QString firstFreeCiteKey(db::Database &db, const QString &base, const QString &itemId);

} // namespace vesk
