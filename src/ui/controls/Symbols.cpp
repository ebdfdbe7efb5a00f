#include "ui/controls/Symbols.h"

#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>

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

// The icon of one symbol and colour, its two pixmaps (1x and 2x) drawn
// from the SVG only when something first asks for a pixel or a size: a
// menu or toolbar built at start-up holds its icons at no cost until it is
// shown. It answers exactly as an icon made of those two pixmaps does (the
// same choice of pixmap, scaling and disabled look). That icon takes its
// 1x pixmap for every request at a scale of 1 or less, so those are
// answered by an icon of the 1x pixmap alone, and a screen at scale 1
// never draws the 2x one.
class SymbolIconEngine final : public QIconEngine
{
public:
    SymbolIconEngine(QString name, QColor color, int size)
        : m_name(std::move(name)), m_color(color), m_size(size), m_drawn(std::make_shared<Drawn>())
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        const qreal scale = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        drawn(scale).paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return drawn(1.0).actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return drawn(1.0).pixmap(size, 1.0, mode, state);
    }
    // `size` is in device pixels; the pixmap of that scale is chosen (the
    // 2x one on a 2x screen), as the icon of the two pixmaps chooses it.
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        if (!(scale > 1.0))
            return pixmap(size, mode, state);
        const QSize logical(qRound(size.width() / scale), qRound(size.height() / scale));
        return drawn(scale).pixmap(logical, scale, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return drawn(2.0).availableSizes(mode, state);
    }
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("VeskSymbol"); }
    QIconEngine *clone() const override { return new SymbolIconEngine(*this); }

private:
    struct Drawn
    {
        QIcon single; // the 1x pixmap
        QIcon both;   // the 1x and the 2x pixmaps
    };

    // Shared with the clones, so a copy drawn once is drawn for all.
    const QIcon &drawn(qreal scale)
    {
        if (!(scale > 1.0)) {
            if (m_drawn->single.isNull())
                m_drawn->single.addPixmap(vesk::symbols::pixmap(m_name, m_color, m_size, 1.0));
            return m_drawn->single;
        }
        if (m_drawn->both.isNull()) {
            m_drawn->both.addPixmap(vesk::symbols::pixmap(m_name, m_color, m_size, 1.0));
            m_drawn->both.addPixmap(vesk::symbols::pixmap(m_name, m_color, m_size, 2.0));
        }
        return m_drawn->both;
    }

    QString m_name;
    QColor m_color;
    int m_size;
    std::shared_ptr<Drawn> m_drawn;
};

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
    return QIcon(new SymbolIconEngine(name, color, size));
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
