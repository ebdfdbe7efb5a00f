#pragma once

#include <QString>

#include <optional>

namespace vesk::fulltext {

// Where an attachment's files lie, from catalogue rows. Storage keys and the
// file name come from rows that another program (or a crafted backup) may
// have written, so each must be one plain path component: a key of "..", a
// name like "../../.ssh/id_rsa" or an absolute path gives nothing, and the
// indexer reads no file for that attachment.
[[nodiscard]] std::optional<QString> attachmentFolder(const QString &itemStorageKey,
                                                      const QString &attachmentStorageKey);
[[nodiscard]] std::optional<QString> attachmentFile(const QString &folder, const QString &fileName);

} // namespace vesk::fulltext
