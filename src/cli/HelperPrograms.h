#pragma once

// The two helper programs `vesk` runs beside itself, so that it loads only
// Qt Core and SQLite at each start (it is started cold once per command):
//
// "vesk-read-document FILE TYPE [PAGES]" answers "items read": the reading
// needs the PDF layer (MuPDF and its libraries, Qt Gui) and the web-page
// and Markdown text code. TYPE is the content type's raw value. It writes
// what the "read_document" tool gives (UTF-8) on standard output and exits
// 0, or 1 when that is an error result; any other end is its own failure.
//
// "vesk-post-notice SOURCE OPERATION MESSAGE" posts the library-change
// notice on the session bus after a write (Qt D-Bus and libdbus would be
// loaded for nothing by every read). Exit 0 sent, 1 no session bus.
//
// Both are found beside the running program (symbolic links resolved),
// where the build and the install rules put them.

#include "library/model/LibraryEnums.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace vesk::cli {

inline const QString kDocumentReaderProgram = QStringLiteral("vesk-read-document");
inline const QString kNoticeProgram = QStringLiteral("vesk-post-notice");

// The named helper beside the running program.
[[nodiscard]] QString helperProgramPath(const QString &name);

struct DocumentText
{
    QString text;
    bool isError = false; // text is the reading's own error message

    bool operator==(const DocumentText &) const = default;
};

// Runs the reader at `program` and waits for it. Blocks. Throws CliFailure
// (exit 1) when it cannot be started or ends in any other way than 0 or 1.
[[nodiscard]] DocumentText readDocumentWith(const QString &program, const QString &filePath, ContentType type,
                                            const std::optional<QString> &pages);

// Posts the notice's "source", "operation" and "message" texts through the
// poster at `program` and waits for it (at most 5 s). Blocks; never throws.
// False when it was not posted (no session bus, or the poster failed; the
// latter is also logged as a warning).
bool postNoticeWith(const QString &program, const QVariantMap &userInfo);

} // namespace vesk::cli
