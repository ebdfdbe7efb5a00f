#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QImage>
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
    QSet<QString> names;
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
    ASSERT_GT(names.size(), 20) << "the scan found the marked names";
    for (const QString &name : names)
        EXPECT_TRUE(SymbolMap::shared().contains(name)) << "unmapped symbol: " << name.toStdString();
}

TEST(SymbolMapping, EveryMappedFileShipsInTheResources)
{
    const SymbolMap &map = SymbolMap::shared();
    ASSERT_FALSE(map.neutralFile().isEmpty());
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/lucide/") + map.neutralFile() + QStringLiteral(".svg")));
    for (auto it = map.entries().cbegin(); it != map.entries().cend(); ++it)
        EXPECT_TRUE(QFile::exists(map.resourcePathFor(it.key()))) << it.key().toStdString();
}

TEST(SymbolMapping, UnknownNamesGetTheNeutralGlyph)
{
    const SymbolMap &map = SymbolMap::shared();
    EXPECT_EQ(map.fileFor(QStringLiteral("no.such.symbol")), map.neutralFile());
    const QImage img = symbols::pixmap(QStringLiteral("no.such.symbol"), Qt::black, 24).toImage();
    bool drawn = false;
    for (int y = 0; y < img.height() && !drawn; ++y)
        for (int x = 0; x < img.width() && !drawn; ++x)
            drawn = qAlpha(img.pixel(x, y)) > 0;
    EXPECT_TRUE(drawn);
}

TEST(SymbolMapping, ParsingSkipsCommentsAndMalformedLines)
{
    const SymbolMap map = SymbolMap::parse(QStringLiteral("# c\n*\tdot\nxmark\tx\nbroken line\n\tempty\na\tb\tc\n"));
    EXPECT_EQ(map.neutralFile(), "dot");
    EXPECT_EQ(map.fileFor("xmark"), "x");
    EXPECT_EQ(map.entries().size(), 1);
}

TEST(SymbolRendering, DrawsInTheRequestedColour)
{
    const QImage img = symbols::pixmap(QStringLiteral("xmark"), QColor(255, 0, 0), 32, 2.0).toImage();
    EXPECT_EQ(img.size(), QSize(64, 64));
    int red = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = QColor::fromRgba(img.pixel(x, y));
            if (c.alpha() > 200) {
                EXPECT_GT(c.red(), 200);
                EXPECT_LT(c.green(), 60);
                ++red;
            }
        }
    EXPECT_GT(red, 50);
}

} // namespace
} // namespace vesk
