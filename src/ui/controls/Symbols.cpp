#include "ui/controls/Symbols.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include "ui/SymbolMap.h"

namespace vesk::symbols {
namespace {

QByteArray svgFor(const QString &name)
{
    static QHash<QString, QByteArray> cache;
    const QString path = SymbolMap::shared().resourcePathFor(name);
    auto it = cache.find(path);
    if (it != cache.end())
        return *it;
    QFile file(path);
    QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    cache.insert(path, bytes);
    return bytes;
}

} // namespace

QPixmap pixmap(const QString &name, const QColor &color, int size, qreal dpr)
{
    static QHash<QString, QPixmap> cache;
    const QString key = name + u'|' + color.name(QColor::HexArgb) + u'|' + QString::number(size) + u'|'
                        + QString::number(dpr);
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;

    QByteArray svg = svgFor(name);
    // The set draws with "currentColor"; give it ours (alpha via opacity).
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    const int pixels = std::max(1, qRound(size * dpr));
    QPixmap pm(pixels, pixels);
    pm.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    if (renderer.isValid()) {
        QPainter p(&pm);
        p.setOpacity(color.alphaF());
        renderer.render(&p, QRectF(0, 0, pixels, pixels));
    }
    pm.setDevicePixelRatio(dpr);
    cache.insert(key, pm);
    return pm;
}

QIcon icon(const QString &name, const QColor &color, int size)
{
    QIcon result;
    result.addPixmap(pixmap(name, color, size, 1.0));
    result.addPixmap(pixmap(name, color, size, 2.0));
    return result;
}

void paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color, qreal size)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pm = pixmap(name, color, qRound(size), dpr);
    const QSizeF logical(pm.width() / dpr, pm.height() / dpr);
    const QPointF topLeft(rect.center().x() - logical.width() / 2, rect.center().y() - logical.height() / 2);
    painter.drawPixmap(QRectF(topLeft, logical), pm, QRectF(pm.rect()));
}

} // namespace vesk::symbols
