// The security settings of a PDF tab and the write options they turn into.
#include "pdftools/SecuritySettings.h"

#include <gtest/gtest.h>

namespace vesk {
namespace security_settings_test {

using Length = SecuritySettings::EncryptionKeyLength;

// One set of settings with the results it should give. `user` and `owner` are optional because an
// absent password and an empty one are different results.
struct SettingsCase
{
    const char *name;
    SecuritySettings settings;
    bool hasPassword;
    std::optional<QString> user;
    std::optional<QString> owner;
    bool printing;
    bool copying;
    pdf::PDFEncryption encryption;
};

// Sets the two passwords and leaves the rest at the defaults, so a case built with it differs from
// the defaults in nothing else.
SecuritySettings with(std::optional<QString> open, std::optional<QString> permissions)
{
    SecuritySettings s;
    s.openPassword = std::move(open);
    s.permissionsPassword = std::move(permissions);
    return s;
}

class SettingsCases : public testing::TestWithParam<SettingsCase>
{
};

// Checks the settings and the options made from them together. The two fixed permission checks
// hold for each case, including the one that forbids editing and annotating.
TEST_P(SettingsCases, GiveTheirPasswordFlagAndWriteOptions)
{
    const SettingsCase &c = GetParam();
    EXPECT_EQ(c.settings.hasPassword(), c.hasPassword);
    const pdf::PDFWriteOptions options = c.settings.documentWriteOptions();
    EXPECT_EQ(options.userPassword, c.user);
    EXPECT_EQ(options.ownerPassword, c.owner);
    EXPECT_EQ(options.permissions.printing, c.printing);
    EXPECT_EQ(options.permissions.copying, c.copying);
    EXPECT_TRUE(options.permissions.editing) << "editing never enters the options";
    EXPECT_TRUE(options.permissions.annotating) << "annotating never enters the options";
    EXPECT_EQ(options.encryption, c.encryption);
    EXPECT_FALSE(options.incremental) << "a new encryption needs a full write";
}

// Turns off all four permissions and picks the shorter key. Printing and copying should reach the
// options as false, while editing and annotating stay true there.
SecuritySettings restricted()
{
    SecuritySettings s = with(QStringLiteral("open"), QStringLiteral("owner"));
    s.allowPrinting = false;
    s.allowCopying = false;
    s.allowEditing = false;
    s.allowAnnotations = false;
    s.encryptionKeyLength = Length::aes128;
    return s;
}

// Empty passwords pass through to the options as empty strings, but do not count as having a
// password: two empty ones give false, an empty one next to "owner" gives true.
INSTANTIATE_TEST_SUITE_P(
    Security, SettingsCases,
    testing::Values(
        SettingsCase{"defaults", {}, false, std::nullopt, std::nullopt, true, true, pdf::PDFEncryption::aes256},
        SettingsCase{"bothEmpty", with(QString(), QString()), false, QString(), QString(), true, true,
                     pdf::PDFEncryption::aes256},
        SettingsCase{"emptyOpenWithOwner", with(QString(), QStringLiteral("owner")), true, QString(),
                     QStringLiteral("owner"), true, true, pdf::PDFEncryption::aes256},
        SettingsCase{"onlyOpen", with(QStringLiteral("open"), std::nullopt), true, QStringLiteral("open"),
                     std::nullopt, true, true, pdf::PDFEncryption::aes256},
        SettingsCase{"restrictedAes128", restricted(), true, QStringLiteral("open"), QStringLiteral("owner"), false,
                     false, pdf::PDFEncryption::aes128}),
    [](const auto &info) { return std::string(info.param.name); });

// Two settings can differ and still give equal options. Code that compares options to find out
// whether the settings changed would miss the editing and annotation switches.
TEST(SecuritySettings, EditingAndAnnotationsChangeEqualityButNotTheOptions)
{
    SecuritySettings changed;
    changed.allowEditing = false;
    EXPECT_NE(changed, SecuritySettings{});
    EXPECT_EQ(changed.documentWriteOptions(), SecuritySettings{}.documentWriteOptions());
    // Back to the defaults, so the second switch is tested by itself.
    changed = {};
    changed.allowAnnotations = false;
    EXPECT_NE(changed, SecuritySettings{});
    EXPECT_EQ(changed.documentWriteOptions(), SecuritySettings{}.documentWriteOptions());
    EXPECT_NE(with(QString(), std::nullopt), SecuritySettings{}) << "an empty password is not an absent one";
}

// Raw values convert both ways, and a number that is not a known length gives nullopt instead of
// the nearest length: 192 lies between the two and is refused. The list runs from the shorter key
// to the longer.
TEST(SecuritySettings, KeyLengthsComeOnlyFromTheirRawValues)
{
    EXPECT_EQ(SecuritySettings::keyLengthFromRawValue(128), Length::aes128);
    EXPECT_EQ(SecuritySettings::keyLengthFromRawValue(256), Length::aes256);
    EXPECT_EQ(SecuritySettings::keyLengthFromRawValue(192), std::nullopt);
    EXPECT_EQ(SecuritySettings::keyLengthFromRawValue(0), std::nullopt);
    EXPECT_EQ(SecuritySettings::allKeyLengths(), (QList<Length>{Length::aes128, Length::aes256}));
    EXPECT_EQ(SecuritySettings::rawValue(Length::aes256), 256);
}

} // namespace security_settings_test
} // namespace vesk
