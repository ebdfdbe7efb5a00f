/*
 * Follows a symbol from its name to its pixels: names used in the sources must be in the symbol
 * map, mapped files must exist as resources, and the drawn glyph must have the requested colour.
 * The name collector reads the source tree at run time, so the mapping test needs that tree on
 * disk. The last group holds an icon that draws on first use against one built from finished
 * pixmaps, with Qt's own behaviour as the standard.
 */
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>

#include "ui/SymbolMap.h"
#include "ui/ViewEnumerations.h"
#include "ui/controls/SharePicker.h"
#include "ui/controls/Symbols.h"
#include "support/TempHome.h"

namespace vesk {
namespace {

// Every symbol name written in the code (namedSymbol(u"...")), plus the names the
// enumerations and the library's system collections carry.
QSet<QString> symbolNamesInCode()
{
    // A set, so a name that is both found in a source and listed by hand is checked once.
    QSet<QString> names;
    // The pattern itself contains a bracket followed by a quote, which would end a plain raw
    // string, hence the re delimiter. Only a literal directly inside the call matches:
    // namedSymbol(u"trash") yields trash. Names that reach the code another way have to be added
    // below.
    const QRegularExpression marked(QStringLiteral(R"re(namedSymbol\(u"([^"]+)"\))re"));
    QDirIterator it(test::sourceDir() + QStringLiteral("/src"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto m = marked.globalMatch(text); m.hasNext();)
            names.insert(m.next().captured(1));
    }
    // Generic because each enumeration has its own type, and that type decides which icon() is
    // called.
    const auto add = [&names](const auto &cases) {
        for (auto c : cases)
            names.insert(icon(c));
    };
    add(allCases<RightPanelMode>());
    add(allCases<SidebarMode>());
    add(allCases<LibraryDetailTab>());
    add(allCases<MetadataInspectorTab>());
    add(allCases<LibrarySidebarMode>());
    add(allCases<AppExtension>());
    // These services are listed by hand, so a new one is checked only after it is added here.
    for (auto s : {share::Service::copy, share::Service::email, share::Service::showInFileManager,
                   share::Service::openWithDefaultApp})
        names.insert(share::symbol(s));
    // Icons stored with the system collections and the settings tabs.
    for (const char *n : {"bookmark", "books.vertical", "book", "doc.fill", "globe", "square.on.square",
                          "rectangle.on.rectangle.angled", "trash", "gearshape", "sparkles.2",
                          "wrench.and.screwdriver", "speaker.wave.2", "square.grid.2x2", "magnifyingglass.circle",
                          "photo.on.rectangle", "desktopcomputer", "cpu"})
        names.insert(QString::fromUtf8(n));
    return names;
}

TEST(SymbolMapping, EverySymbolNameInTheCodeMaps)
{
    const QSet<QString> names = symbolNamesInCode();
    // An empty set would let the loop below pass without checking a single name.
    ASSERT_GT(names.size(), 20) << "the scan found the marked names";
    for (const QString &name : names)
        EXPECT_TRUE(SymbolMap::shared().contains(name)) << "unmapped symbol: " << name.toStdString();
}

TEST(SymbolMapping, EveryMappedFileShipsInTheResources)
{
    const SymbolMap &map = SymbolMap::shared();
    ASSERT_FALSE(map.neutralFile().isEmpty());
    // The neutral file is not among entries(), so the loop below would not cover it.
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/lucide/") + map.neutralFile() + QStringLiteral(".svg")));
    for (auto it = map.entries().cbegin(); it != map.entries().cend(); ++it)
        EXPECT_TRUE(QFile::exists(map.resourcePathFor(it.key()))) << it.key().toStdString();
}

TEST(SymbolMapping, UnknownNamesGetTheNeutralGlyph)
{
    const SymbolMap &map = SymbolMap::shared();
    EXPECT_EQ(map.fileFor(QStringLiteral("no.such.symbol")), map.neutralFile());
    const QImage img = symbols::pixmap(QStringLiteral("no.such.symbol"), Qt::black, 24).toImage();
    // Both loop conditions test the flag, so the search ends at the first visible pixel and a
    // later transparent one cannot reset it.
    bool drawn = false;
    for (int y = 0; y < img.height() && !drawn; ++y)
        for (int x = 0; x < img.width() && !drawn; ++x)
            drawn = qAlpha(img.pixel(x, y)) > 0;
    EXPECT_TRUE(drawn);
}

TEST(SymbolMapping, ParsingSkipsCommentsAndMalformedLines)
{
    // Of the six lines, the star sets the neutral file and only xmark becomes an entry. The
    // comment, the line without a tab, the one with an empty name and the one with two tabs are
    // dropped.
    const SymbolMap map = SymbolMap::parse(QStringLiteral("# c\n*\tdot\nxmark\tx\nbroken line\n\tempty\na\tb\tc\n"));
    EXPECT_EQ(map.neutralFile(), "dot");
    EXPECT_EQ(map.fileFor("xmark"), "x");
    EXPECT_EQ(map.entries().size(), 1);
}

TEST(SymbolRendering, DrawsInTheRequestedColour)
{
    const QImage img = symbols::pixmap(QStringLiteral("xmark"), QColor(255, 0, 0), 32, 2.0).toImage();
    // 32 points at ratio 2.0 make 64 pixels a side.
    EXPECT_EQ(img.size(), QSize(64, 64));
    int red = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = QColor::fromRgba(img.pixel(x, y));
            // Only nearly opaque pixels are judged, as the colour of faint, smoothed edge pixels
            // is less exact.
            if (c.alpha() > 200) {
                EXPECT_GT(c.red(), 200);
                EXPECT_LT(c.green(), 60);
                ++red;
            }
        }
    // A blank image would never reach the colour checks, so the count proves that something was
    // drawn.
    EXPECT_GT(red, 50);
}

// An icon drawn on first use answers as one made of its two pixmaps at
// once: the same pixmap chosen and scaled, the same disabled look, the same
// pixels painted, at either device pixel ratio.
struct DeferredIconCase
{
    // Becomes part of the test's name, so it must be unique and hold only characters that
    // GoogleTest accepts there.
    const char *name;
    // Side length asked of the icon in points, which may differ from the 16 at which the symbol is
    // made.
    int requested;
    qreal dpr;
    QIcon::Mode mode;
};

class SymbolDeferredIcon : public ::testing::TestWithParam<DeferredIconCase>
{
};

TEST_P(SymbolDeferredIcon, MatchesTheIconOfItsTwoPixmaps)
{
    const DeferredIconCase c = GetParam();
    const QString symbol = QStringLiteral("folder");
    const QColor colour(30, 90, 200);
    // The reference icon holds the same symbol at ratios 1 and 2, that is 16 and 32 pixels wide,
    // and leaves the choice between them to QIcon.
    QIcon eager;
    eager.addPixmap(symbols::pixmap(symbol, colour, 16, 1.0));
    eager.addPixmap(symbols::pixmap(symbol, colour, 16, 2.0));
    const QIcon deferred = symbols::icon(symbol, colour, 16);
    EXPECT_FALSE(deferred.isNull());
    const QSize size(c.requested, c.requested);
    EXPECT_EQ(deferred.actualSize(size, c.mode), eager.actualSize(size, c.mode));
    EXPECT_EQ(deferred.availableSizes(c.mode), eager.availableSizes(c.mode));
    // The ratio is passed in, so the result does not depend on the screen the test runs on.
    const QPixmap a = deferred.pixmap(size, c.dpr, c.mode), b = eager.pixmap(size, c.dpr, c.mode);
    EXPECT_EQ(a.devicePixelRatio(), b.devicePixelRatio());
    // QImage equality also compares the pixel format, so both sides are brought to one format
    // first.
    EXPECT_EQ(a.toImage().convertToFormat(QImage::Format_ARGB32), b.toImage().convertToFormat(QImage::Format_ARGB32));

    const auto painted = [&](const QIcon &icon) {
        // 40 points leave room for the largest icon, which runs from 4 to 28. At ratio 1.5 the
        // canvas is 60 pixels wide.
        QImage canvas(qRound(40 * c.dpr), qRound(40 * c.dpr), QImage::Format_ARGB32_Premultiplied);
        // Set before the painter is made, which then works in points, so one rectangle serves each
        // ratio.
        canvas.setDevicePixelRatio(c.dpr);
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        icon.paint(&p, QRect(4, 4, c.requested, c.requested), Qt::AlignCenter, c.mode);
        return canvas;
    };
    const QImage drawn = painted(deferred);
    EXPECT_EQ(drawn, painted(eager));
    // Two blank canvases would also be equal, so the pixels that are no longer white are counted.
    int inked = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            inked += drawn.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_GT(inked, 10) << "the symbol was painted";
}

// Sizes lie below, at and above the drawn 16. Ratio 1.5 falls between the two pixmaps: 16 points
// need 24 pixels, while 16 and 32 are at hand.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SymbolDeferredIcon,
    ::testing::Values(DeferredIconCase{"menuSize", 16, 1.0, QIcon::Normal},
                      DeferredIconCase{"menuSizeAtTwoX", 16, 2.0, QIcon::Normal},
                      DeferredIconCase{"smallerThanDrawn", 12, 1.0, QIcon::Normal},
                      DeferredIconCase{"largerThanDrawn", 24, 1.0, QIcon::Normal},
                      DeferredIconCase{"largerAtTwoX", 24, 2.0, QIcon::Normal},
                      DeferredIconCase{"menuSizeAtOneAndAHalf", 16, 1.5, QIcon::Normal},
                      DeferredIconCase{"disabled", 16, 1.0, QIcon::Disabled},
                      DeferredIconCase{"disabledAtTwoX", 16, 2.0, QIcon::Disabled}),
    [](const ::testing::TestParamInfo<DeferredIconCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace vesk
