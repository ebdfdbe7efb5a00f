#pragma once

// A one-time repair of cite keys the rule made while an author text was
// one name: a list of people run together ("lidiariochristiangogolin…").
// Each such generated key is made again from the first person's family
// name, the title words and the record's year; every other key, typed or
// sound, stays. A catalogue migration; runs inside its transaction.

namespace vesk {

namespace db {
class Database;
}

void regenerateRunTogetherCiteKeys(db::Database &db);

} // namespace vesk
