/*
 * Paints a provider's logo from the resources, or a symbol in its place. The path is looked up and
 * the image decoded again at every paint, so no image is kept between paints.
 */
#include "ui/controls/ProviderIconView.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"

namespace vesk {

ProviderIconView::ProviderIconView(const QString &assetName, const QString &fallbackSymbol, int size, QWidget *parent)
    : QWidget(parent), m_assetName(assetName), m_fallbackSymbol(fallbackSymbol), m_size(size)
{
    setFixedSize(size, size);
}

QString ProviderIconView::logoPath() const
{
    // The order is the preference: when both files exist the SVG wins.
    for (const char *ext : {".svg", ".png"}) {
        const QString path = QStringLiteral(":/providers/") + m_assetName + QLatin1String(ext);
        if (QFile::exists(path))
            return path;
    }
    return {};
}

bool ProviderIconView::hasLogo() const { return !logoPath().isEmpty(); }

void ProviderIconView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square(0, 0, m_size, m_size);
    const QString path = logoPath();
    if (!path.isEmpty()) {
        QImageReader reader(path);
        const QImage image = reader.read();
        // A file that exists but cannot be decoded falls through to the symbol, although hasLogo()
        // still answers true for it.
        if (!image.isNull()) {
            // Fit, keeping the aspect ratio, and round the corners.
            QSizeF fitted = QSizeF(image.size()).scaled(square.size(), Qt::KeepAspectRatio);
            // Centres the fitted image: a 48 by 24 logo in a 24 square becomes 24 by 12, placed at
            // (0, 6).
            const QRectF target(square.center().x() - fitted.width() / 2, square.center().y() - fitted.height() / 2,
                                fitted.width(), fitted.height());
            QPainterPath clip;
            clip.addRoundedRect(target, 5, 5);
            p.setClipPath(clip);
            p.drawImage(target, image);
            return;
        }
    }
    symbols::paint(p, square, m_fallbackSymbol, style::secondaryText(), 0.7 * m_size);
}

} // namespace vesk
