#pragma once

// Edits of PDF documents the application was ended with while "Auto-save
// documents" was off (SIGTERM, a logout that cannot ask). Nobody is there
// to answer a save prompt and the setting says the document's own file is
// not written unasked, so each edited document is kept apart instead: a
// whole copy of its PDF with the edits, written atomically into the data
// folder's "Unsaved Changes" folder, beside a small note naming the file it
// belongs to. The next start tells the user once where the copies are.
//
// Blocking file work on the calling thread (only the ending and the start
// call it); nothing throws.

#include <QString>
#include <QStringList>

#include <optional>

namespace vesk {

class VeskloreDocument;

namespace kept_edits {

// "<data folder>/Unsaved Changes".
[[nodiscard]] QString folderPath();

// Writes the document's PDF, edits included, as a new file in the folder
// (the document and its file are left as they are). The copy's path, or
// none when the document has nothing to write or the write failed (logged).
[[nodiscard]] std::optional<QString> keep(VeskloreDocument &document);

// The file names of the documents whose kept copies were not told of yet,
// oldest first; they count as told from now on (the copies stay).
[[nodiscard]] QStringList takeUntold();

// The notice of the next start: (title, text).
[[nodiscard]] QString noticeTitle();
[[nodiscard]] QString noticeText(const QStringList &fileNames);

} // namespace kept_edits
} // namespace vesk
