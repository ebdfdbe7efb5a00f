/*
 * Builds the JavaScript calls sent to web pages and interprets what comes back from them. The
 * script builders pass outside text through scriptStringLiteral, which keeps it data inside the
 * script. The other functions decide where a navigation goes, turn a highlight message into an
 * annotation row, and convert page coordinates and zoom values. Nothing here keeps state or
 * touches a view: results depend on the arguments alone.
 */
#include "documents/views/WebPageScripts.h"

#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace vesk {

QString scriptStringLiteral(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"': out += QLatin1String("\\\""); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        default:
            // Control characters, the two line separators scripts end lines
            // at, and "<" (no "</script>" in pages that inline the call).
            if (c.unicode() < 0x20 || c.unicode() == 0x2028 || c.unicode() == 0x2029 || c == u'<')
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

QString highlighterInitScript() { return QStringLiteral("VeskHighlighter.init();"); }

// One arg() call fills both places, so a "%2" in the colour is not taken for the second
// placeholder. The same holds for restoreHighlightScript.
QString highlightSelectionScript(const QString &cssColor, const QString &type)
{
    return QStringLiteral("VeskHighlighter.highlightSelection(%1, %2);")
        .arg(scriptStringLiteral(cssColor), scriptStringLiteral(type));
}

// The position goes over as a string holding JSON, not as an object, in the form webHighlightRow
// stored it.
QString restoreHighlightScript(const AnnotationRecord &row)
{
    return QStringLiteral("VeskHighlighter.restore(%1, %2, %3, %4);")
        .arg(scriptStringLiteral(row.id), scriptStringLiteral(row.positionJson), scriptStringLiteral(row.color),
             scriptStringLiteral(row.type));
}

QString removeHighlightScript(const QString &id)
{
    return QStringLiteral("VeskHighlighter.remove(%1);").arg(scriptStringLiteral(id));
}

// An element with this id wins over a heading with this text. The heading's text is trimmed and
// must then match exactly, including case; the first match is taken, and without one the page does
// not move.
QString scrollToHeadingScript(const QString &heading)
{
    return QStringLiteral(R"JS((function () {
  var target = %1;
  var el = document.getElementById(target);
  if (!el) {
    var hs = document.querySelectorAll('h1,h2,h3,h4,h5,h6');
    for (var i = 0; i < hs.length; i++) {
      if (hs[i].textContent.trim() === target) { el = hs[i]; break; }
    }
  }
  if (el) el.scrollIntoView({ behavior: 'smooth', block: 'start' });
})();)JS")
        .arg(scriptStringLiteral(heading));
}

// Marks the phrase as a whole, even across elements, scrolls to the first match and removes the
// marks after 3 seconds. Marks of an earlier call are cleared first. With no match it falls back
// to the browser's own find, which selects the text; the old selection is dropped before that.
// Does nothing on a page where Mark is not loaded.
QString findTextScript(const QString &text)
{
    return QStringLiteral(R"JS((function () {
  var target = %1;
  var context = document.querySelector('.heti') || document.body;
  if (!context || typeof Mark !== 'function') return;
  var instance = new Mark(context);
  instance.unmark({ className: 'vesk-cite-hl' });
  var first = true;
  instance.mark(target, {
    acrossElements: true,
    caseSensitive: false,
    separateWordSearch: false,
    className: 'vesk-cite-hl',
    each: function (el) {
      if (first) { first = false; el.scrollIntoView({ behavior: 'smooth', block: 'center' }); }
    },
    noMatch: function () {
      var selection = window.getSelection();
      if (selection) selection.removeAllRanges();
      window.find(target, false, false, true);
    },
    done: function (count) {
      if (count > 0) setTimeout(function () { instance.unmark({ className: 'vesk-cite-hl' }); }, 3000);
    }
  });
})();)JS")
        .arg(scriptStringLiteral(text));
}

// Other schemes, such as file or mailto, give false. decideWebNavigation and
// VeskWebView::openInBrowser both depend on this rule.
bool opensInBrowser(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

WebNavigation decideWebNavigation(const QUrl &url, bool isLinkClick, bool isLive, const std::optional<QUrl> &liveURL)
{
    if (url.isEmpty())
        return WebNavigation::allow;
    const bool web = opensInBrowser(url);
    // A page that is not live may not go to the web, by click or by script, while other addresses
    // load normally.
    if (!isLive)
        return web ? WebNavigation::cancel : WebNavigation::allow;
    // Redirects and script navigations of a live page stay in the view, even to another host.
    if (!web || !isLinkClick)
        return WebNavigation::allow;
    const QString host = url.host();
    const QString liveHost = liveURL ? liveURL->host() : QString();
    // Hosts must be equal, so a subdomain counts as another host, while port and scheme do not
    // matter. Without a live address the host is empty, and a clicked web link goes outside.
    if (host == liveHost)
        return WebNavigation::allow;
    return WebNavigation::openExternally;
}

// The body comes from a page script, so each field is checked for type and length before use. The
// key and the time come from the caller.
std::optional<AnnotationRecord> webHighlightRow(const QJsonObject &body, const WebHighlightOwner &owner,
                                                const QString &key, const QString &now)
{
    const auto text = [&body](const QString &name, int limit) -> std::optional<QString> {
        const QJsonValue value = body.value(name);
        if (!value.isString())
            return std::nullopt;
        QString s = value.toString();
        // Too long means rejected, not cut: a shortened JSON text or id would no longer be the one
        // the page knows. The limit counts UTF-16 units.
        if (s.size() > limit)
            return std::nullopt;
        return s;
    };
    const std::optional<QString> id = text(QStringLiteral("id"), kMaxHighlightIdLength);
    const std::optional<QString> color = text(QStringLiteral("color"), kMaxHighlightFieldLength);
    const std::optional<QString> type = text(QStringLiteral("type"), kMaxHighlightFieldLength);
    const std::optional<QString> sources = text(QStringLiteral("sources"), kMaxHighlightSourcesLength);
    // The id must not be empty; colour and type may be.
    if (!id || id->isEmpty() || !color || !type || !sources)
        return std::nullopt;

    AnnotationRecord row;
    row.id = *id;
    row.userId = QStringLiteral("local");
    row.itemId = owner.itemId;
    row.attachmentId = owner.attachmentId;
    row.key = key;
    row.type = *type;
    // Parsed just to pick out the highlighted text. If the sources are not a JSON object, the row
    // is still made, without that text.
    const QJsonDocument parsed = QJsonDocument::fromJson(sources->toUtf8());
    if (parsed.isObject()) {
        const QJsonValue highlighted = parsed.object().value(QStringLiteral("text"));
        if (highlighted.isString())
            row.text = highlighted.toString();
    }
    row.color = *color;
    row.sortIndex = kWebHighlightSortIndex;
    row.positionKind = QStringLiteral("web");
    row.positionJson = *sources;
    row.source = QStringLiteral("vesklore");
    row.isExternal = false;
    row.createdAt = now;
    row.updatedAt = now;
    return row;
}

// A number sent as a string, such as "5", gives nothing, as does a missing key.
std::optional<double> messageNumber(const QJsonObject &body, const QString &key)
{
    const QJsonValue value = body.value(key);
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    return value.toDouble();
}

// Scales by the ratio of view to page viewport: x 200 in a viewport 800 wide, shown in a view 1000
// wide, gives 250. The sizes are checked first because they are divisors.
std::optional<QPointF> pagePointInView(double x, double y, double vpWidth, double vpHeight, QSizeF viewSize)
{
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(vpWidth) || !std::isfinite(vpHeight) || vpWidth <= 0
        || vpHeight <= 0)
        return std::nullopt;
    return QPointF(x * viewSize.width() / vpWidth, y * viewSize.height() / vpHeight);
}

double engineZoomFactor(double zoomLevel)
{
    if (!std::isfinite(zoomLevel))
        return 1.0;
    // The web engine accepts factors from 0.25 to 5, while wheelZoomLevel allows 0.1 to 10. A
    // level of 8 is therefore shown at 5.
    return std::clamp(zoomLevel, 0.25, 5.0);
}

std::optional<double> wheelZoomLevel(double current, double deltaY)
{
    // Tiny movements give no new level, so the caller can tell them from a real change.
    if (!std::isfinite(deltaY) || std::abs(deltaY) <= 0.01)
        return std::nullopt;
    // From level 2, a delta of 10 gives 2.2 and one of -10 gives 1.8. A delta below -100 makes the
    // factor negative, and the clamp turns that into 0.1.
    return std::clamp((1 + 0.01 * deltaY) * current, 0.1, 10.0);
}

} // namespace vesk
