#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionSlider>

#include <algorithm>
#include <memory>
#include <utility>

#include "ui/VeskStyle.h"
#include "ui/controls/AppStyle.h"

namespace vesk {
namespace {

// The application's style draws a tall scroll bar in bands; what the reader
// sees must be Fusion's own scroll bar, pixel for pixel.
struct BarCase
{
    const char *name;
    Qt::Orientation orientation;
    int length;
    int maximum; // the range; the page step is the length
    double at;   // where the slider is, 0 to 1
    QStyle::State state;
    QStyle::SubControls active;
    int dpr;
    bool dark;
};

class Bar final : public QScrollBar
{
public:
    using QScrollBar::QScrollBar;
    using QScrollBar::initStyleOption;
};

// Each case runs under the application's style, light unless it says dark.
class ScrollBarDrawing : public ::testing::Test
{
protected:
    void TearDown() override { applyAppStyle(false); }

    // The bar drawn by `style` as its widget's paint would: into a window's
    // backing store at the case's pixel ratio, clipped to the bar and to
    // a region beside it, as an exposed window's paint is.
    static QImage drawn(QStyle *style, const BarCase &c)
    {
        Bar bar(c.orientation);
        bar.setStyle(style);
        const QSize size = c.orientation == Qt::Vertical ? QSize(14, c.length) : QSize(c.length, 14);
        bar.resize(size);
        bar.setRange(0, c.maximum);
        bar.setPageStep(c.length);
        bar.setValue(int(c.at * c.maximum));
        QStyleOptionSlider option;
        bar.initStyleOption(&option);
        option.subControls = QStyle::SC_All;
        option.state |= c.state;
        option.activeSubControls = c.active;
        QImage window((size + QSize(40, 40)) * c.dpr, QImage::Format_RGB32);
        window.setDevicePixelRatio(c.dpr);
        window.fill(Qt::magenta);
        QPainter p(&window);
        p.setClipRegion(QRegion(QRect(QPoint(20, 20), size)) + QRegion(0, 0, 5, 5));
        p.translate(20, 20);
        style->drawComplexControl(QStyle::CC_ScrollBar, &option, &p, &bar);
        return window;
    }
};

class AppStyleScrollBar : public ScrollBarDrawing, public ::testing::WithParamInterface<BarCase>
{
protected:
    void SetUp() override { applyAppStyle(GetParam().dark); }
};

// The pixels that differ, and the first of them.
std::pair<int, QPoint> difference(const QImage &a, const QImage &b)
{
    int differing = 0;
    QPoint first(-1, -1);
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && differing++ == 0)
                first = QPoint(x, y);
    return {differing, first};
}

TEST_P(AppStyleScrollBar, DrawsFusionsPixels)
{
    const BarCase &c = GetParam();
    ASSERT_TRUE(appStyleInstalled());
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    ASSERT_TRUE(fusion);
    const QImage ours = drawn(QApplication::style(), c);
    const QImage theirs = drawn(fusion.get(), c);
    ASSERT_EQ(ours.size(), theirs.size());
    const auto [differing, first] = difference(ours, theirs);
    EXPECT_EQ(differing, 0) << c.name << ": first at " << first.x() << "," << first.y();
}

constexpr QStyle::State none = QStyle::State_None;
constexpr QStyle::SubControls noPart = QStyle::SC_None;

INSTANTIATE_TEST_SUITE_P(
    Bars, AppStyleScrollBar,
    ::testing::Values(
        BarCase{"longBookTop", Qt::Vertical, 780, 5000 * 1100, 0.0, none, noPart, 1, false},
        BarCase{"longBookMiddle", Qt::Vertical, 780, 5000 * 1100, 0.5, none, noPart, 1, false},
        BarCase{"longBookEnd", Qt::Vertical, 780, 5000 * 1100, 1.0, none, noPart, 1, false},
        // A slider longer than a band, crossing several.
        BarCase{"shortList", Qt::Vertical, 600, 700, 0.4, none, noPart, 1, false},
        BarCase{"hoveredSlider", Qt::Vertical, 500, 900, 0.3, QStyle::State_MouseOver, QStyle::SC_ScrollBarSlider,
                1, false},
        BarCase{"pressedArrow", Qt::Vertical, 500, 900, 0.3, QStyle::State_Sunken, QStyle::SC_ScrollBarAddLine, 1,
                false},
        BarCase{"dark", Qt::Vertical, 780, 20000, 0.25, none, noPart, 1, true},
        BarCase{"doubleRatio", Qt::Vertical, 780, 5000, 0.6, none, noPart, 2, false},
        BarCase{"doubleRatioDark", Qt::Vertical, 333, 1000, 0.1, none, noPart, 2, true},
        // A length that is not a whole number of bands; one just over one band.
        BarCase{"oddLength", Qt::Vertical, 811, 3000, 0.9, none, noPart, 1, false},
        BarCase{"justOverABand", Qt::Vertical, 81, 300, 0.5, none, noPart, 1, false},
        BarCase{"horizontal", Qt::Horizontal, 900, 4000, 0.5, none, noPart, 1, false}),
    [](const ::testing::TestParamInfo<BarCase> &info) { return std::string(info.param.name); });

// The slider's edges, which Fusion draws a little beyond its rectangle, at
// every place along the bar, so at every band's edge too.
TEST_F(ScrollBarDrawing, EverySliderPlaceDrawsFusionsPixels)
{
    applyAppStyle(false);
    std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    for (BarCase c : {BarCase{"plain", Qt::Vertical, 400, 600, 0, none, noPart, 1, false},
                      BarCase{"hoveredDoubleRatio", Qt::Vertical, 300, 500, 0, QStyle::State_MouseOver,
                              QStyle::SC_ScrollBarSlider, 2, false}}) {
        for (int i = 0; i <= c.length; ++i) {
            c.at = double(i) / c.length;
            const auto [differing, first] = difference(drawn(QApplication::style(), c), drawn(fusion.get(), c));
            ASSERT_EQ(differing, 0) << c.name << " at " << c.at << ": first at " << first.x() << "," << first.y();
        }
    }
}

} // namespace
} // namespace vesk
