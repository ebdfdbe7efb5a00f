/*
 * Draws a skill's tile and loads the picture for it when the icon names a file or an address.
 * setIcon() drops the old image and calls startLoading(), which reads a file on a worker or
 * fetches an address and then decodes it on a worker; both paths end in finishLoading() back on
 * the tile's thread. A generation counter ties each result to the icon that asked for it, so a
 * late result for an earlier icon is dropped. Painting reads only the current state: an image is
 * drawn directly, while symbol tiles come from the shared pixmap cache.
 */
#include "settings/views/SkillIconTile.h"

#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "platform/core/FutureWatch.h"
#include "platform/core/WorkerPool.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QLinearGradient>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

namespace vesk {

namespace {

// Room for the shadow drawn outside the tile: the widest ring in drawTile() grows by 5 * 0.6 = 3
// and sits 2 lower, so it reaches 5 below the tile, within these 6.
constexpr int kShadowMargin = 6;

// One manager shared by all tiles, created on first use and never deleted, so no tile may treat it
// as its own.
QNetworkAccessManager &network()
{
    static QNetworkAccessManager *manager = new QNetworkAccessManager;
    return *manager;
}

// Decodes at most kMaxImageBytes; anything else (too big, not an image)
// gives a null image.
QImage decodeImage(const QByteArray &bytes)
{
    if (bytes.size() > SkillIconTile::kMaxImageBytes)
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The byte limit covers the encoded data only; this one, in megabytes, bounds the decoded
    // pixels. A 5000 by 5000 image at four bytes a pixel needs about 95 and gives a null image.
    reader.setAllocationLimit(64);
    return reader.read();
}

// Runs on a worker, so it takes the path alone and touches no tile. The size is checked before
// anything is read; a missing file or a directory gives a null image.
QImage readImageFile(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > SkillIconTile::kMaxImageBytes)
        return {};
    QImageReader reader(path);
    reader.setAllocationLimit(64);
    return reader.read();
}

} // namespace

SkillIconTile::SkillIconTile(std::optional<agent::SkillIcon> icon, QString skillName, QString baseDir,
                             QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(kSide + 2 * kShadowMargin, kSide + 2 * kShadowMargin);
    // Clicks pass through to the widget beneath, so the tile does not swallow them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setIcon(std::move(icon), skillName, baseDir);
}

// The reply is not a child of the tile. abort() emits finished at once, while the connection still
// stands, and that handler passes the reply to deleteLater().
SkillIconTile::~SkillIconTile()
{
    if (m_reply)
        m_reply->abort();
}

QColor SkillIconTile::tileColor(const QString &name)
{
    static const QHash<QString, QColor> table{
        {QStringLiteral("summarize"), QColor(0x0a, 0x84, 0xff)},   {QStringLiteral("translate"), QColor(0x32, 0xad, 0xe6)},
        {QStringLiteral("web-import"), QColor(0x32, 0xad, 0xe6)},  {QStringLiteral("youtube"), QColor(0xff, 0x3b, 0x30)},
        {QStringLiteral("transcription"), QColor(0xaf, 0x52, 0xde)}, {QStringLiteral("latex"), QColor(0x58, 0x56, 0xd6)},
        {QStringLiteral("critique"), QColor(0x34, 0xc7, 0x59)},    {QStringLiteral("grill"), QColor(0xff, 0x95, 0x00)},
        {QStringLiteral("highlight"), QColor(0xff, 0xcc, 0x00)},   {QStringLiteral("outline"), QColor(0x30, 0xb0, 0xc7)},
        {QStringLiteral("extract"), QColor(0x30, 0xb0, 0xc7)},     {QStringLiteral("socratic"), QColor(0x00, 0xc7, 0xbe)},
        {QStringLiteral("feynman"), QColor(0x00, 0xc7, 0xbe)},     {QStringLiteral("explain"), QColor(0x00, 0xc7, 0xbe)},
    };
    const auto found = table.constFind(name);
    return found != table.constEnd() ? *found : style::accent();
}

QString SkillIconTile::iconFilePath(const QString &value, const QString &baseDir)
{
    if (value.startsWith(QLatin1Char('/')))
        return value;
    return baseDir + QLatin1Char('/') + value;
}

// A loaded image wins over the icon's kind. A file or address icon counts as defaultSymbol until
// its image is there, and stays so if loading fails.
SkillIconTile::Content SkillIconTile::content() const
{
    if (!m_image.isNull())
        return Content::image;
    if (m_icon && m_icon->kind == agent::SkillIcon::Kind::symbol)
        return Content::symbol;
    return Content::defaultSymbol;
}

QString SkillIconTile::symbolName() const
{
    if (content() == Content::symbol)
        return m_icon->value;
    return namedSymbol(u"sparkles");
}

void SkillIconTile::setFaded(bool faded)
{
    if (faded == m_faded)
        return;
    m_faded = faded;
    update();
}

void SkillIconTile::setIcon(std::optional<agent::SkillIcon> icon, const QString &skillName, const QString &baseDir)
{
    // The generation is 0 only before the first load, so the constructor's call gets through even
    // with no icon and empty strings. The comparison must come before the members are overwritten.
    const bool same = icon == m_icon && baseDir == m_baseDir && skillName == m_skillName && m_loadGeneration > 0;
    m_skillName = skillName;
    if (same)
        return;
    m_icon = std::move(icon);
    m_baseDir = baseDir;
    m_image = QImage();
    startLoading();
    update();
}

void SkillIconTile::startLoading()
{
    // Raised before abort(), which runs the old reply's finished handler synchronously: that
    // handler must already see a newer generation. If load 3 is replaced by load 4, the result of
    // 3 compares 3 with 4 and is dropped.
    const quint64 generation = ++m_loadGeneration;
    if (m_reply)
        m_reply->abort();
    m_loading = false;
    if (!m_icon)
        return;
    if (m_icon->kind == agent::SkillIcon::Kind::file) {
        m_loading = true;
        const QString path = iconFilePath(m_icon->value, m_baseDir);
        // The worker gets a copy of the path and not the tile, which may be gone before the read
        // ends.
        whenFinished(QtConcurrent::run(workerPool(), [path] {
            return readImageFile(path);
        }), this, [this, generation](QImage image) {
            if (generation == m_loadGeneration)
                finishLoading(std::move(image));
        });
    } else if (m_icon->kind == agent::SkillIcon::Kind::url) {
        const QUrl url(m_icon->value, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        // An unusable address ends here without loaded(): isLoading() stays false and the default
        // symbol remains.
        if (!url.isValid() || url.host().isEmpty() ||
            (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
            return;
        m_loading = true;
        QNetworkRequest request(url);
        request.setTransferTimeout(kTransferTimeoutMs);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply *reply = network().get(request);
        m_reply = reply;
        // The total is -1 when the server gives no length, so the received count is checked as
        // well. Aborting leads to the finished handler with an error, and so to a null image.
        connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64 total) {
            if (received > kMaxImageBytes || total > kMaxImageBytes)
                reply->abort();
        });
        connect(reply, &QNetworkReply::finished, this, [this, reply, generation] {
            reply->deleteLater();
            if (generation != m_loadGeneration)
                return;
            const bool ok = reply->error() == QNetworkReply::NoError &&
                            reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
            // Reading one byte past the limit lets decodeImage() recognise an oversized body
            // instead of decoding a cut-off one. A failed request goes on with empty bytes, so
            // loading still ends through finishLoading().
            const QByteArray bytes = ok ? reply->read(kMaxImageBytes + 1) : QByteArray();
            whenFinished(QtConcurrent::run(workerPool(), [bytes] {
                return decodeImage(bytes);
            }), this, [this, generation](QImage image) {
                // Checked again because the icon may have changed while the worker was decoding.
                if (generation == m_loadGeneration)
                    finishLoading(std::move(image));
            });
        });
    }
}

void SkillIconTile::finishLoading(QImage image)
{
    m_loading = false;
    m_image = std::move(image);
    update();
    emit loaded();
}

void SkillIconTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_image.isNull()) {
        drawTile(painter);
        return;
    }
    // A catalogue shows few distinct symbol tiles (the colour table, a few
    // symbols), many times: each is drawn once and then copied.
    const qreal dpr = devicePixelRatioF();
    // Everything that changes the drawing belongs in the key: colour, symbol, fading and pixel
    // ratio. A new accent colour therefore gets its own entry.
    const QString key = QStringLiteral("vesk-skill-tile:%1:%2:%3:%4")
                            .arg(tileColor(m_skillName).rgba())
                            .arg(symbolName())
                            .arg(int(m_faded))
                            .arg(dpr);
    QPixmap tile;
    if (!QPixmapCache::find(key, &tile)) {
        tile = QPixmap((QSizeF(size()) * dpr).toSize());
        tile.setDevicePixelRatio(dpr);
        tile.fill(Qt::transparent);
        QPainter offscreen(&tile);
        drawTile(offscreen);
        // The painter must let go of the pixmap before the cache shares it.
        offscreen.end();
        QPixmapCache::insert(key, tile);
    }
    painter.drawPixmap(0, 0, tile);
}

void SkillIconTile::drawTile(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_faded ? 0.45 : 1.0);
    const QColor c = tileColor(m_skillName);
    const QRectF tile(kShadowMargin, kShadowMargin, kSide, kSide);
    QPainterPath shape;
    shape.addRoundedRect(tile, 11, 11);

    // Shadow: c at 12%, radius 5, 2 down, as a few widening rings.
    QColor shadow = c;
    // Each ring has 2.4% alpha. They overlap near the tile, adding up to nearly 12% there and
    // fading outwards.
    for (int i = 5; i >= 1; --i) {
        shadow.setAlphaF(0.12 / 5.0);
        QPainterPath ring;
        ring.addRoundedRect(tile.translated(0, 2).adjusted(-i * 0.6, -i * 0.6, i * 0.6, i * 0.6), 11 + i * 0.6,
                            11 + i * 0.6);
        painter.fillPath(ring, shadow);
    }
    QLinearGradient gradient(tile.topLeft(), tile.bottomRight());
    QColor faint = c;
    faint.setAlphaF(0.76);
    gradient.setColorAt(0, c);
    gradient.setColorAt(1, faint);
    painter.fillPath(shape, gradient);
    painter.setPen(QPen(QColor(255, 255, 255, int(0.22 * 255)), 1));
    painter.drawPath(shape);

    if (!m_image.isNull()) {
        // Leaves a 24-point square for the image; one of 48 by 24 is scaled to 24 by 12 and
        // centred, keeping its proportions.
        const QRectF inner = tile.adjusted(6, 6, -6, -6);
        const QSizeF size = QSizeF(m_image.size()).scaled(inner.size(), Qt::KeepAspectRatio);
        const QRectF target(inner.center() - QPointF(size.width() / 2, size.height() / 2), size);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, m_image);
    } else {
        symbols::paint(painter, tile, symbolName(), Qt::white, 17);
    }
}

} // namespace vesk
