#pragma once

// What the web-page viewer says to and reads from its page scripts, as
// pure functions: the scripts it evaluates, the navigation rule, the
// annotation row of a new highlight and the mapping of page points into
// the view. Every value put into a script is a JSON string literal (with
// U+2028 and U+2029 escaped too), so no text can end the literal early.

#include "library/catalog/CatalogRecords.h"

#include <QJsonObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <optional>

namespace vesk {

// `text` as a script string literal in double quotes.
[[nodiscard]] QString scriptStringLiteral(const QString &text);

// --- Calls into the page ------------------------------------------------------------

[[nodiscard]] QString highlighterInitScript();
[[nodiscard]] QString highlightSelectionScript(const QString &cssColor, const QString &type);
[[nodiscard]] QString restoreHighlightScript(const AnnotationRecord &row);
[[nodiscard]] QString removeHighlightScript(const QString &id);
// Scrolls to the element with that id, else the first heading whose
// trimmed text equals it.
[[nodiscard]] QString scrollToHeadingScript(const QString &heading);
// Marks the passage (class "vesk-cite-hl", removed after 3 s), scrolls to
// the first mark, falls back to the browser's find.
[[nodiscard]] QString findTextScript(const QString &text);

// --- Navigation ---------------------------------------------------------------------

enum class WebNavigation { allow, cancel, openExternally };
// A stored page never leaves for http or https; a live page follows link
// clicks within its host and sends other hosts to the browser; anything
// else is allowed. `liveURL` is the tab's live address (none for a stored
// page: `isLive` false).
[[nodiscard]] WebNavigation decideWebNavigation(const QUrl &url, bool isLinkClick, bool isLive,
                                                const std::optional<QUrl> &liveURL);
// Only http and https addresses go to the browser.
[[nodiscard]] bool opensInBrowser(const QUrl &url);

// --- Highlights ---------------------------------------------------------------------

inline const QString kWebHighlightSortIndex = QStringLiteral("00000|000000|000000");
// Longest fields a highlight message may carry; longer ones are refused.
inline constexpr int kMaxHighlightIdLength = 200;
inline constexpr int kMaxHighlightFieldLength = 200;
inline constexpr int kMaxHighlightSourcesLength = 256 * 1024;

struct WebHighlightOwner
{
    QString itemId;       // upper-case UUID text
    QString attachmentId; // UUID text
};
// The annotation row of a "highlightEvent" body with action "create"; none
// unless "id", "color", "type" and "sources" are strings within the limits
// above (and the id is not empty).
[[nodiscard]] std::optional<AnnotationRecord> webHighlightRow(const QJsonObject &body, const WebHighlightOwner &owner,
                                                              const QString &key, const QString &now);

// --- Geometry -----------------------------------------------------------------------

// A page point (CSS pixels, viewport origin top left) in a view of
// `viewSize`, y downwards; none unless both viewport sides are finite and
// above 0 and the point is finite.
[[nodiscard]] std::optional<QPointF> pagePointInView(double x, double y, double vpWidth, double vpHeight,
                                                     QSizeF viewSize);
// A number field of a message: none when missing or not a finite number.
[[nodiscard]] std::optional<double> messageNumber(const QJsonObject &body, const QString &key);

// --- Zoom ---------------------------------------------------------------------------

// The tab keeps 0.1 - 10; the engine takes 0.25 - 5.
[[nodiscard]] double engineZoomFactor(double zoomLevel);
// Ctrl + wheel: the new zoom level for a wheel step of `deltaY` points from
// `current`, within 0.1 - 10; none for a step of 0.01 or less.
[[nodiscard]] std::optional<double> wheelZoomLevel(double current, double deltaY);

} // namespace vesk
