#pragma once

// The fixed ids of the built-in catalogue rows. One definition each; the
// library model, the store and the sidebar name the rows through these.
// Written to the catalogue as CatalogDatabase::uuidText() (capital hex).

#include <QUuid>

namespace vesk::systemids {

// System collections.
inline const QUuid allItemsId{QStringLiteral("00000000-0000-0000-0000-000000000002")};
inline const QUuid pdfsId{QStringLiteral("00000000-0000-0000-0000-000000000005")};
inline const QUuid webId{QStringLiteral("00000000-0000-0000-0000-000000000006")};
// The former Videos collection: never seeded, named only by two migrations.
inline const QUuid videosId{QStringLiteral("00000000-0000-0000-0000-000000000007")};
inline const QUuid recentlyReadId{QStringLiteral("00000000-0000-0000-0000-000000000008")};
inline const QUuid duplicatesId{QStringLiteral("00000000-0000-0000-0000-00000000000A")};
inline const QUuid quizCardsId{QStringLiteral("00000000-0000-0000-0000-00000000000D")};
inline const QUuid readingListId{QStringLiteral("00000000-0000-0000-0000-00000000000E")};
inline const QUuid binId{QStringLiteral("00000000-0000-0000-0000-00000000000F")};

// System properties and the options of Status.
inline const QUuid tagsPropertyId{QStringLiteral("00000000-0000-0000-0001-000000000001")};
inline const QUuid statusPropertyId{QStringLiteral("00000000-0000-0000-0001-000000000002")};
inline const QUuid ratingPropertyId{QStringLiteral("00000000-0000-0000-0001-000000000003")};
inline const QUuid toReadOptionId{QStringLiteral("00000000-0000-0000-0002-000000000001")};
inline const QUuid readingOptionId{QStringLiteral("00000000-0000-0000-0002-000000000002")};
inline const QUuid finishedOptionId{QStringLiteral("00000000-0000-0000-0002-000000000003")};

} // namespace vesk::systemids
