#pragma once

// The General pane: the microphone row, appearance, data folder, interface
// font with a preview, the two general switches and the version.
//
// Stored live (written at each change, redrawn when the setting changes
// elsewhere): "appearanceMode", "globalFontFamily", "globalFontSize".
// Copied once when the pane is built, written only when a switch changes:
// "autoSave", "showStatusBar". A stored value outside its range or of the
// wrong type shows its fallback and is not written back unless edited.
//
// The data folder shown is the fixed one each time the pane appears; "Use
// Custom Location..." only changes what this pane shows until it appears
// again (nothing is stored and no data moves).
//
// Main thread.

#include "settings/views/SettingsPane.h"

#include <QString>

#include <functional>
#include <optional>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;

namespace vesk {

class SystemPermissionStatus;

class GeneralSettingsView final : public SettingsPane
{
    Q_OBJECT
public:
    static constexpr int kMinFontSize = 12;
    static constexpr int kMaxFontSize = 18;
    static inline const QString kPreviewText = QStringLiteral("The quick brown fox jumps over the lazy dog");

    // Object names of the controls.
    static inline const QString kGrantButtonName = QStringLiteral("grantMicrophoneAccess");
    static inline const QString kGrantedIconName = QStringLiteral("microphoneGranted");
    static inline const QString kGrantedLineName = QStringLiteral("allPermissionsGranted");
    static inline const QString kModeButtonName = QStringLiteral("appearanceMode.");
    static inline const QString kLocationName = QStringLiteral("dataLocation");
    static inline const QString kShowFolderName = QStringLiteral("showInFileManager");
    static inline const QString kCustomLocationName = QStringLiteral("useCustomLocation");
    static inline const QString kFamilyPickerName = QStringLiteral("fontFamily");
    static inline const QString kSizeSliderName = QStringLiteral("fontSize");
    static inline const QString kSizeLabelName = QStringLiteral("fontSizeLabel");
    static inline const QString kPreviewName = QStringLiteral("fontPreview");
    static inline const QString kAutoSaveName = QStringLiteral("autoSave");
    static inline const QString kStatusBarName = QStringLiteral("showStatusBar");
    static inline const QString kVersionName = QStringLiteral("version");

    // Asks for a folder; none when the user cancels. Replaceable for tests.
    using FolderChooser = std::function<std::optional<QString>(QWidget *parent)>;
    static void setFolderChooser(FolderChooser chooser);
    // The standard folder panel ("Select", "Choose a directory for Vesklore
    // data storage").
    [[nodiscard]] static std::optional<QString> chooseFolderWithDialog(QWidget *parent);

    // The size label's text: the whole number of points, fraction cut off.
    [[nodiscard]] static QString fontSizeText(double size);
    // The preview's font: serif design only for "serif".
    [[nodiscard]] static QFont previewFont(const QString &family, double size);

    // Over the shared permission status.
    explicit GeneralSettingsView(QWidget *parent = nullptr);
    // Over another one (tests); it must outlive the pane.
    explicit GeneralSettingsView(SystemPermissionStatus &status, QWidget *parent = nullptr);

    [[nodiscard]] QString dataDirectory() const { return m_dataDirectory; }

    // Asks the file manager to show the folder shown (FileManager1 over
    // D-Bus, else the folder is opened); a missing folder shows nothing.
    void showDataFolder();
    void useCustomLocation();

protected:
    void paneDidAppear() override;
    void paneWillDisappear() override;

private:
    void build();
    void refreshMicrophoneRow();
    void refreshStoredSettings(const QString &key);
    void setDataDirectory(const QString &path);

    SystemPermissionStatus &m_status;
    QString m_dataDirectory;
    QStackedWidget *m_microphoneValue = nullptr;
    QLabel *m_grantedLine = nullptr;
    QButtonGroup *m_modes = nullptr;
    QLabel *m_location = nullptr;
    QComboBox *m_family = nullptr;
    QSlider *m_size = nullptr;
    QLabel *m_sizeLabel = nullptr;
    QLabel *m_preview = nullptr;
};

} // namespace vesk
