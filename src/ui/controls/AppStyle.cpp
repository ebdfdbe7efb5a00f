#include "ui/controls/AppStyle.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

#include <cmath>
#include <vector>

#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"

namespace vesk {

namespace {

// Device rows of a vertical scroll bar drawn at a time: below the 96 rows
// from which Qt's raster engine splits a gradient fill over its threads.
constexpr int scrollBarBandRows = 80;

// Fusion, but the overflow buttons of menu bars and toolbars draw our
// chevrons: Fusion's own are image files, and the first image file read
// loads every image format plugin, which the menu bar would otherwise do
// while the window is being made. A tall scroll bar is drawn in bands:
// Fusion fills its groove with a gradient, which the raster engine splits
// over its threads and waits for, 0.3 to 0.7 ms a bar on a busy machine
// for some microseconds of work.
class AppStyle final : public QProxyStyle
{
public:
    explicit AppStyle(QStyle *fusion) : QProxyStyle(fusion) { setObjectName(QStringLiteral("VeskAppStyle")); }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget) const override
    {
        if (control == CC_ScrollBar)
            if (const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option))
                if (drawScrollBarInBands(*bar, painter, widget))
                    return;
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }

    QIcon standardIcon(StandardPixmap icon, const QStyleOption *option, const QWidget *widget) const override
    {
        if (icon == SP_ToolBarHorizontalExtensionButton || icon == SP_ToolBarVerticalExtensionButton) {
            const QPalette palette = widget ? widget->palette() : option ? option->palette : QApplication::palette();
            return symbols::icon(icon == SP_ToolBarHorizontalExtensionButton ? QStringLiteral("chevron.right")
                                                                             : QStringLiteral("chevron.down"),
                                 palette.color(QPalette::WindowText), 16);
        }
        return QProxyStyle::standardIcon(icon, option, widget);
    }

private:
    // Each band is drawn whole into an image of its own, which clips it as
    // the bar's own rectangle would, and copied into place: the same pixels
    // as one drawing. False where that does not hold (a scaled painter, a
    // fractional pixel ratio) or the bar is short; Fusion draws it then.
    bool drawScrollBarInBands(const QStyleOptionSlider &bar, QPainter *painter, const QWidget *widget) const
    {
        if (!painter || !painter->device() || bar.orientation != Qt::Vertical)
            return false;
        const double dpr = painter->device()->devicePixelRatio();
        const QTransform &t = painter->worldTransform();
        if (dpr < 1 || dpr != std::floor(dpr) || t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx())
            || t.dy() != std::floor(t.dy()))
            return false;
        const QRect r = bar.rect;
        const int ratio = int(dpr);
        const int rows = scrollBarBandRows / ratio; // logical rows a band
        if (r.isEmpty() || r.height() * ratio <= scrollBarBandRows)
            return false;
        // A part is drawn in the bands it may reach; Fusion draws a little
        // beyond some of them.
        struct Part
        {
            SubControl control;
            QRect reach;
        };
        std::vector<Part> parts;
        for (const SubControl control : {SC_ScrollBarGroove, SC_ScrollBarAddPage, SC_ScrollBarSubPage,
                                         SC_ScrollBarSlider, SC_ScrollBarSubLine, SC_ScrollBarAddLine,
                                         SC_ScrollBarFirst, SC_ScrollBarLast})
            if (bar.subControls & control)
                parts.push_back({control, QProxyStyle::subControlRect(CC_ScrollBar, &bar, control, widget)
                                              .adjusted(-2, -2, 2, 2)});
        QImage &band = m_band;
        const QSize size(r.width() * ratio, rows * ratio);
        if (band.size() != size || band.devicePixelRatio() != dpr) {
            band = QImage(size, QImage::Format_ARGB32_Premultiplied);
            band.setDevicePixelRatio(dpr);
        }
        QStyleOptionSlider part = bar;
        for (int y = r.top(); y <= r.bottom(); y += rows) {
            const QRect slice(r.left(), y, r.width(), std::min(rows, r.bottom() + 1 - y));
            part.subControls = SC_None;
            for (const Part &p : parts)
                if (p.control == SC_ScrollBarGroove || p.reach.intersects(slice))
                    part.subControls |= p.control;
            band.fill(Qt::transparent);
            QPainter into(&band);
            into.setRenderHints(painter->renderHints());
            into.translate(-r.left(), -y);
            QProxyStyle::drawComplexControl(CC_ScrollBar, &part, &into, widget);
            into.end();
            painter->drawImage(QPointF(slice.topLeft()), band,
                               QRectF(0, 0, slice.width() * ratio, slice.height() * ratio));
        }
        return true;
    }

    mutable QImage m_band; // main thread, as all widget painting
};

} // namespace

void applyAppStyle(bool dark)
{
    if (!appStyleInstalled())
        if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
            QApplication::setStyle(new AppStyle(fusion));
    QApplication::setPalette(dark ? style::darkPalette() : style::lightPalette());
}

bool appStyleInstalled()
{
    return qApp && dynamic_cast<AppStyle *>(QApplication::style());
}

bool appearanceIsDark(AppearanceMode mode)
{
    switch (mode) {
    case AppearanceMode::light: return false;
    case AppearanceMode::dark: return true;
    case AppearanceMode::system: break;
    }
    // Qt 6.4 has no colour-scheme hint; the shell's appearance controller
    // reads the desktop's choice from the settings portal. Light until then.
    return false;
}

} // namespace vesk
