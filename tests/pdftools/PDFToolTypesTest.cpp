// The data types of the further PDF tools: raw texts, case lists,
// equality, the point's JSON form and the state objects' notifications.
#include "pdftools/PDFToolTypes.h"

#include "platform/core/Error.h"
#include "support/Golden.h"

#include <QJsonDocument>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vesk {
namespace tool_types_test {

// One row of the parameter table. Keeping the conversion as a function lets rows for different
// enums share one fixture, since the enum type is hidden inside `parse`.
struct RawCase
{
    const char *name;
    QString raw;
    bool converts;
    std::function<bool(const QString &)> parse;
};

class RawTexts : public testing::TestWithParam<RawCase>
{
};

TEST_P(RawTexts, ConvertOnlyTheExactCaseName)
{
    EXPECT_EQ(GetParam().parse(GetParam().raw), GetParam().converts);
}

// Wraps the conversion to one enum as a plain yes or no. It tells whether a text converts, not to
// which case; the round trip below covers that for the enums it is called with.
template<typename E> std::function<bool(const QString &)> parser()
{
    return [](const QString &raw) { return fromRawValue<E>(raw).has_value(); };
}

// Each enum has one spelling that must convert and one that must not: a capitalised form, an
// unknown word or a null string. The last argument turns `name` into the test's suffix, so names
// must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    ToolTypes, RawTexts,
    testing::Values(RawCase{"batchExact", QStringLiteral("headerFooter"), true, parser<BatchOperationType>()},
                    RawCase{"batchCapitalised", QStringLiteral("Compress"), false, parser<BatchOperationType>()},
                    RawCase{"differenceExact", QStringLiteral("imageChanged"), true,
                            parser<ComparisonResult::DifferenceType>()},
                    RawCase{"differenceCapitalised", QStringLiteral("TextAdded"), false,
                            parser<ComparisonResult::DifferenceType>()},
                    RawCase{"positionExact", QStringLiteral("bottomRight"), true,
                            parser<WatermarkConfig::WatermarkPosition>()},
                    RawCase{"positionCapitalised", QStringLiteral("Center"), false,
                            parser<WatermarkConfig::WatermarkPosition>()},
                    RawCase{"qualityExact", QStringLiteral("maximum"), true, parser<CompressionQuality>()},
                    RawCase{"qualityUnknown", QStringLiteral("best"), false, parser<CompressionQuality>()},
                    RawCase{"fieldExact", QStringLiteral("radioButton"), true, parser<FormFieldType>()},
                    RawCase{"fieldEmpty", QString(), false, parser<FormFieldType>()}),
    [](const auto &info) { return std::string(info.param.name); });

// Turns each listed case into text and back. The text is printed on failure, because the enum
// value alone would not show which case broke.
template<typename E> void expectRoundTrip()
{
    for (E value : allCases<E>())
        EXPECT_EQ(fromRawValue<E>(toRawValue(value)), value) << toRawValue(value).toStdString();
}

TEST(ToolTypes, CaseListsKeepDeclarationOrderAndRoundTrip)
{
    const QList<BatchOperationType> batch = allCases<BatchOperationType>();
    // An assertion and not an expectation, because front() and back() on an empty list are
    // undefined.
    ASSERT_EQ(batch.size(), 9);
    EXPECT_EQ(batch.front(), BatchOperationType::compress);
    EXPECT_EQ(batch.back(), BatchOperationType::flattenAnnotations);
    const auto positions = allCases<WatermarkConfig::WatermarkPosition>();
    ASSERT_FALSE(positions.isEmpty());
    EXPECT_EQ(positions.front(), WatermarkConfig::WatermarkPosition::center);
    // The texts are collected in list order, so a renamed, added or moved case changes the golden
    // text.
    QStringList raw;
    for (const auto position : positions)
        raw << toRawValue(position);
    test::expectGolden(QStringLiteral("pdftools/golden/watermark-positions.txt"), test::lines(raw));
    // The list is reused, and without clearing it the positions would stand in front of the
    // qualities in the second golden comparison.
    raw.clear();
    for (const CompressionQuality quality : allCases<CompressionQuality>())
        raw << toRawValue(quality);
    test::expectGolden(QStringLiteral("pdftools/golden/compression-qualities.txt"), test::lines(raw));
    EXPECT_EQ(allCases<FormFieldType>().back(), FormFieldType::signature);
    expectRoundTrip<BatchOperationType>();
    expectRoundTrip<WatermarkConfig::WatermarkPosition>();
    expectRoundTrip<CompressionQuality>();
    expectRoundTrip<FormFieldType>();
}

TEST(ToolTypes, EqualityComparesEveryField)
{
    using Status = BatchJob::BatchJobStatus;
    EXPECT_NE(Status(BatchJob::Processing{0.5}), Status(BatchJob::Processing{0.6}));
    EXPECT_NE(Status(BatchJob::Processing{0.5}), Status(BatchJob::Pending{}));
    EXPECT_EQ(Status(BatchJob::Processing{0.5}), Status(BatchJob::Processing{0.5}));

    SignatureModel a;
    a.type = SignatureModel::Typed{QStringLiteral("Ann"), QStringLiteral("Zapfino")};
    SignatureModel b = a;
    EXPECT_EQ(a, b);
    // Needs a default model to carry a valid date: addSecs() on an invalid one gives another
    // invalid one, and the two models would still be equal.
    b.dateCreated = a.dateCreated.addSecs(1);
    EXPECT_NE(a, b) << "only the date differs";
    // Copied afresh so that the shifted date is gone and the font is the one difference left.
    b = a;
    b.type = SignatureModel::Typed{QStringLiteral("Ann"), QStringLiteral("Helvetica")};
    EXPECT_NE(a, b) << "same text, other font";

    HeaderFooterConfig all;
    HeaderFooterConfig some;
    // Page indices count from zero, so this range is pages 1 and 3. The other fields of both
    // objects keep their defaults.
    some.pageRange = PageRange::custom({0, 2});
    EXPECT_NE(all, some);

    WatermarkConfig text;
    WatermarkConfig image;
    image.type = WatermarkConfig::Image{QByteArray("png")};
    EXPECT_NE(text, image);
}

TEST(ToolTypes, APointHasAKeyedJSONForm)
{
    const QJsonObject json = pointToJSON(QPointF(3, 4));
    EXPECT_EQ(json.value(QStringLiteral("x")).toDouble(), 3);
    EXPECT_EQ(json.value(QStringLiteral("y")).toDouble(), 4);
    // QJsonObject keeps its keys sorted and whole doubles print without a fraction, so the compact
    // text is stable enough to compare byte for byte.
    EXPECT_EQ(QJsonDocument(json).toJson(QJsonDocument::Compact), QByteArray(R"({"x":3,"y":4})"));
    QJsonObject extra = json;
    extra.insert(QStringLiteral("z"), 9);
    EXPECT_EQ(pointFromJSON(extra), QPointF(3, 4)) << "other members are ignored";
}

struct BadPoint
{
    const char *name;
    const char *json;
};

class BadPoints : public testing::TestWithParam<BadPoint>
{
};

TEST_P(BadPoints, FailToDecode)
{
    // The texts are well-formed JSON objects. A malformed one would become an empty object here
    // and throw for the missing members, hiding what the row is meant to test.
    const QJsonObject object = QJsonDocument::fromJson(GetParam().json).object();
    EXPECT_THROW((void)pointFromJSON(object), VeskError);
}

INSTANTIATE_TEST_SUITE_P(ToolTypes, BadPoints,
                         testing::Values(BadPoint{"withoutY", R"({"x":3})"}, BadPoint{"stringX", R"({"x":"3","y":4})"},
                                         BadPoint{"nullY", R"({"x":3,"y":null})"}, BadPoint{"empty", "{}"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ToolTypes, StateObjectsNotifyOnlyOnChangeAndHoldTheirTabWeakly)
{
    struct Host final : DocumentToolHost
    {
        std::shared_ptr<pdf::PDFDocument> toolPDFDocument() const override { return nullptr; }
        int pageCount() const override { return 0; }
        QString title() const override { return {}; }
    };
    // The tab and the model have separate owners, so the tab can be destroyed first while the
    // model is still there to be asked about it.
    auto tab = std::make_unique<Host>();
    auto model = std::make_unique<WatermarkViewModel>(tab.get());
    // Leaves the unique_ptr as the sole owner. A model that was still a QObject child of the tab
    // would be deleted by tab.reset(), and the last check would read a dead object.
    model->setParent(nullptr);
    QSignalSpy changed(model.get(), &PDFToolState::changed);
    // False is the state the model starts in, so this setter call changes nothing and must stay
    // silent.
    model->setIsApplying(false);
    EXPECT_EQ(changed.count(), 0);
    model->setCustomText(QStringLiteral("Draft"));
    // The second call repeats the value just set; one signal for two calls shows that the setter
    // compares before it notifies.
    model->setCustomText(QStringLiteral("Draft"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model->parentModel(), tab.get());
    tab.reset();
    EXPECT_EQ(model->parentModel(), nullptr);
}

} // namespace tool_types_test
} // namespace vesk
