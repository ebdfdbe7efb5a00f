/*
 * Builds the general settings form and keeps it in step with the stored preferences and the
 * microphone permission. The controls write their values to Preferences, and its changed signal
 * comes back to refreshStoredSettings, which updates the mode buttons, font controls and preview;
 * signal blockers stop that update from being written again. The permission row follows
 * SystemPermissionStatus, which is refreshed when the pane appears and stops polling when it goes.
 * The folder part holds a path in m_dataDirectory, asks for another through a replaceable chooser
 * and opens it in the file manager.
 */
#include "settings/views/GeneralSettingsView.h"

#include "ui/VeskStyle.h"
#include "ui/ViewEnumerations.h"
#include "ui/controls/Symbols.h"
#include "library/support/Preferences.h"
#include "settings/AppVersionText.h"
#include "settings/views/SettingsForm.h"
#include "voice/SystemPermissionStatus.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// Holds the one chooser shared by all panes. As a static inside a function it is created at first
// use, so it does not depend on the order in which globals are initialised.
GeneralSettingsView::FolderChooser &folderChooser()
{
    static GeneralSettingsView::FolderChooser chooser = &GeneralSettingsView::chooseFolderWithDialog;
    return chooser;
}

// A path on one line, cut in the middle when it does not fit.
class DataFolderLabel final : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    // Draws the text itself and shortens only what is painted, so text() still returns the whole
    // path and a wider label shows more of it.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect area = contentsRect();
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width()));
    }
    // A plain label would ask for the full width of its text; this small minimum lets a long path
    // shrink instead of widening the pane.
    QSize minimumSizeHint() const override { return QSize(40, fontMetrics().height()); }
};

} // namespace

// Replaces the chooser for every pane. An empty function restores the dialog, so the stored
// chooser can always be called.
void GeneralSettingsView::setFolderChooser(FolderChooser chooser)
{
    folderChooser() = chooser ? std::move(chooser) : FolderChooser(&GeneralSettingsView::chooseFolderWithDialog);
}

// Blocks until the dialog is answered. Cancelling, or accepting with nothing selected, gives no
// value.
std::optional<QString> GeneralSettingsView::chooseFolderWithDialog(QWidget *parent)
{
    QFileDialog dialog(parent, QStringLiteral("Choose a directory for Vesklore data storage"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Select"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

// Cuts the fraction off instead of rounding: 14.9 gives "14 pt".
QString GeneralSettingsView::fontSizeText(double size)
{
    // Converting NaN or an infinity to an integer is undefined, so these become 0 first.
    const double whole = std::isfinite(size) ? std::trunc(size) : 0.0;
    return QString::number(qint64(whole)) + QStringLiteral(" pt");
}

// Only "serif" changes the typeface; every other family name, known or not, keeps the
// application's font.
QFont GeneralSettingsView::previewFont(const QString &family, double size)
{
    QFont font = QGuiApplication::font();
    if (family == QLatin1String("serif")) {
        font = QFont(QStringLiteral("serif"));
        font.setStyleHint(QFont::Serif);
    }
    const double pixels = std::isfinite(size) ? size : 14.0;
    // Rounds to whole pixels, so 14.5 becomes 15, and the lower limit of 1 is there because
    // setPixelSize does not accept zero or less.
    font.setPixelSize(std::clamp(int(std::lround(pixels)), 1, 200));
    font.setWeight(QFont::Normal);
    return font;
}

GeneralSettingsView::GeneralSettingsView(QWidget *parent)
    : GeneralSettingsView(SystemPermissionStatus::shared(), parent)
{
}

// Keeps a reference to the status object, which therefore has to outlive the pane. The signals are
// connected after build because both slots use the widgets that build creates.
GeneralSettingsView::GeneralSettingsView(SystemPermissionStatus &status, QWidget *parent)
    : SettingsPane(parent), m_status(status)
{
    setObjectName(QStringLiteral("generalSettings"));
    build();
    connect(&m_status, &SystemPermissionStatus::changed, this, &GeneralSettingsView::refreshMicrophoneRow);
    connect(&Preferences::shared(), &Preferences::changed, this, &GeneralSettingsView::refreshStoredSettings);
}

// Creates the sections from top to bottom and fills in the stored values at the end, once all the
// widgets that the refresh methods touch exist.
void GeneralSettingsView::build()
{
    QVBoxLayout *column = settings_form::makeColumn(this);

    // Permissions
    QFormLayout *permissions = settings_form::addSection(column, QStringLiteral("Permissions"));
    m_microphoneValue = new QStackedWidget(this);
    auto *grant = new QPushButton(QStringLiteral("Grant Access"), m_microphoneValue);
    grant->setObjectName(kGrantButtonName);
    grant->setAutoDefault(false);
    connect(grant, &QPushButton::clicked, this, [this] {
        // The system can be asked only while the user has not decided yet. After that the button
        // opens the system settings, and polling picks up a change made there.
        if (m_status.micNotDetermined()) {
            m_status.requestMicrophoneAccess();
            return;
        }
        SystemPermissionStatus::openMicrophoneSettings();
        m_status.startPolling();
    });
    auto *granted = new QLabel(m_microphoneValue);
    granted->setObjectName(kGrantedIconName);
    granted->setPixmap(symbols::pixmap(QStringLiteral("checkmark.circle.fill"), style::systemGreen(), 16,
                                       devicePixelRatioF()));
    granted->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The order fixes the page numbers that refreshMicrophoneRow uses: 0 is the button, 1 is the
    // check mark.
    m_microphoneValue->addWidget(grant);
    m_microphoneValue->addWidget(granted);
    m_microphoneValue->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *microphone = new QWidget(this);
    auto *microphoneRow = new QHBoxLayout(microphone);
    microphoneRow->setContentsMargins(0, 0, 0, 0);
    microphoneRow->addStretch(1);
    microphoneRow->addWidget(m_microphoneValue);
    permissions->addRow(QStringLiteral("Microphone"), microphone);
    m_grantedLine = settings_form::caption(QStringLiteral("All permissions granted"), this);
    m_grantedLine->setObjectName(kGrantedLineName);
    permissions->addRow(m_grantedLine);

    // Appearance
    QFormLayout *appearance = settings_form::addSection(column, QStringLiteral("Appearance"));
    auto *segments = new QWidget(this);
    auto *segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    m_modes = new QButtonGroup(this);
    m_modes->setExclusive(true);
    for (AppearanceMode mode : allCases<AppearanceMode>()) {
        auto *button = new QPushButton(label(mode), segments);
        // refreshStoredSettings finds the button of the stored mode by this name, so both places
        // must build it in the same way.
        button->setObjectName(kModeButtonName + toRawValue(mode));
        button->setCheckable(true);
        button->setAutoDefault(false);
        // The chosen segment in the accent colour, as a segmented control.
        button->setStyleSheet(QStringLiteral("QPushButton { padding: 3px 16px; }"
                                             "QPushButton:checked { background: %1; color: white; border: none;"
                                             " border-radius: 4px; }")
                                  .arg(style::accent().name()));
        m_modes->addButton(button);
        segmentRow->addWidget(button);
        // Connected to clicked, which setChecked does not emit, so showing a stored mode writes
        // nothing.
        connect(button, &QPushButton::clicked, this, [mode] {
            Preferences::shared().setValue(prefkeys::appearanceMode, toRawValue(mode));
        });
    }
    segmentRow->addStretch(1);
    appearance->addRow(QStringLiteral("Mode"), segments);

    // Data Directory
    QFormLayout *data = settings_form::addSection(column, QStringLiteral("Data Directory"));
    auto *location = new QWidget(this);
    auto *locationRow = new QHBoxLayout(location);
    locationRow->setContentsMargins(0, 0, 0, 0);
    locationRow->setSpacing(4);
    auto *folderIcon = new QLabel(location);
    folderIcon->setPixmap(symbols::pixmap(QStringLiteral("folder.fill"), style::accent(), 14, devicePixelRatioF()));
    m_location = new DataFolderLabel(location);
    m_location->setObjectName(kLocationName);
    // With the Ignored policy the length of the path has no say in the layout; the stretch on the
    // row gives the label the width left over.
    m_location->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    locationRow->addWidget(folderIcon);
    locationRow->addWidget(m_location, 1);
    data->addRow(QStringLiteral("Location"), location);
    auto *buttons = new QWidget(this);
    auto *buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(8);
    auto *show = new QPushButton(QStringLiteral("Show in File Manager"), buttons);
    show->setObjectName(kShowFolderName);
    show->setAutoDefault(false);
    connect(show, &QPushButton::clicked, this, &GeneralSettingsView::showDataFolder);
    auto *custom = new QPushButton(QStringLiteral("Use Custom Location..."), buttons);
    custom->setObjectName(kCustomLocationName);
    custom->setAutoDefault(false);
    connect(custom, &QPushButton::clicked, this, &GeneralSettingsView::useCustomLocation);
    buttonRow->addWidget(show);
    buttonRow->addWidget(custom);
    buttonRow->addStretch(1);
    data->addRow(buttons);

    // Font
    QFormLayout *font = settings_form::addSection(column, QStringLiteral("Font"));
    m_family = new QComboBox(this);
    m_family->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_family->setObjectName(kFamilyPickerName);
    // Each item carries the stored raw value as its data, so the visible label can differ from
    // what is saved and searched for.
    for (FontFamily family : allCases<FontFamily>())
        m_family->addItem(label(family), toRawValue(family));
    m_family->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // activated reports only a choice made by the user, not a change of index made by code.
    connect(m_family, &QComboBox::activated, this, [this](int index) {
        Preferences::shared().setValue(prefkeys::globalFontFamily, m_family->itemData(index).toString());
    });
    font->addRow(QStringLiteral("Family"), m_family);
    auto *size = new QWidget(this);
    auto *sizeRow = new QHBoxLayout(size);
    sizeRow->setContentsMargins(0, 0, 0, 0);
    m_size = new QSlider(Qt::Horizontal, size);
    m_size->setObjectName(kSizeSliderName);
    m_size->setRange(kMinFontSize, kMaxFontSize);
    m_size->setSingleStep(1);
    m_size->setPageStep(1);
    m_size->setTickInterval(1);
    m_sizeLabel = settings_form::secondaryValue(QString(), size);
    m_sizeLabel->setObjectName(kSizeLabelName);
    m_sizeLabel->setMinimumWidth(36);
    m_sizeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont digits = m_sizeLabel->font();
    digits.setFamily(QStringLiteral("monospace"));
    digits.setStyleHint(QFont::Monospace);
    m_sizeLabel->setFont(digits);
    sizeRow->addWidget(m_size, 1);
    sizeRow->addWidget(m_sizeLabel);
    // Fires for every step of a drag, so each whole size passed on the way is written. The size
    // label and the preview are not touched here; they follow through Preferences::changed.
    connect(m_size, &QSlider::valueChanged, this, [](int value) {
        Preferences::shared().setValue(prefkeys::globalFontSize, double(value));
    });
    font->addRow(QStringLiteral("Size"), size);
    m_preview = new QLabel(kPreviewText, this);
    m_preview->setObjectName(kPreviewName);
    m_preview->setWordWrap(true);
    font->addRow(QStringLiteral("Preview"), m_preview);

    // General
    QFormLayout *general = settings_form::addSection(column, QStringLiteral("General"));
    // Both switches count as on while nothing is stored. The key is captured by value, because the
    // connection outlives this call.
    const auto addSwitch = [this, general](const QString &text, const QString &name, const QString &key) {
        auto *toggle = new QCheckBox(text, this);
        toggle->setObjectName(name);
        toggle->setChecked(Preferences::shared().boolValue(key, true));
        // Only a change writes, never the first display.
        connect(toggle, &QCheckBox::toggled, this, [key](bool on) { Preferences::shared().setValue(key, on); });
        general->addRow(toggle);
    };
    addSwitch(QStringLiteral("Auto-save documents"), kAutoSaveName, prefkeys::autoSave);
    addSwitch(QStringLiteral("Show status bar"), kStatusBarName, prefkeys::showStatusBar);

    // About
    QFormLayout *about = settings_form::addSection(column, QStringLiteral("About"));
    QLabel *version = settings_form::secondaryValue(applicationVersionText(), this);
    version->setObjectName(kVersionName);
    version->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    about->addRow(QStringLiteral("Version"), version);

    refreshMicrophoneRow();
    // Uses the same path as a later change, so the first display and an update cannot differ.
    // Either font key refreshes family, size and preview together.
    refreshStoredSettings(prefkeys::appearanceMode);
    refreshStoredSettings(prefkeys::globalFontFamily);
    refreshStoredSettings(prefkeys::globalFontSize);
}

// Runs each time the pane is shown, since the permission can change while it is hidden. The row is
// redrawn directly as well and so does not rely on the refresh emitting changed.
void GeneralSettingsView::paneDidAppear()
{
    setDataDirectory(QDir::homePath() + QStringLiteral("/Vesklore"));
    m_status.refresh();
    refreshMicrophoneRow();
}

// Ends the polling that the "Grant Access" button may have started, so none goes on for a hidden
// pane.
void GeneralSettingsView::paneWillDisappear()
{
    m_status.stopPolling();
}

void GeneralSettingsView::refreshMicrophoneRow()
{
    const bool authorized = m_status.micAuthorized();
    m_microphoneValue->setCurrentIndex(authorized ? 1 : 0);
    m_grantedLine->setVisible(authorized);
}

// Takes the name of the changed preference and updates only the controls that show it; a key not
// tested here has no effect.
void GeneralSettingsView::refreshStoredSettings(const QString &key)
{
    const Preferences &prefs = Preferences::shared();
    if (key == prefkeys::appearanceMode) {
        const std::optional<AppearanceMode> mode =
            fromRawValue<AppearanceMode>(prefs.stringValue(prefkeys::appearanceMode, QStringLiteral("system")));
        // A value of no segment selects none.
        m_modes->setExclusive(false);
        // An exclusive group refuses to uncheck its checked button, so exclusivity is off during
        // this loop and comes back on after it.
        for (QAbstractButton *button : m_modes->buttons())
            button->setChecked(mode && button->objectName() == kModeButtonName + toRawValue(*mode));
        m_modes->setExclusive(true);
    } else if (key == prefkeys::globalFontFamily || key == prefkeys::globalFontSize) {
        const QString family = prefs.stringValue(prefkeys::globalFontFamily, QStringLiteral("system"));
        const double size = prefs.doubleValue(prefkeys::globalFontSize, 14.0);
        {
            // Without the blockers, setting the controls would send their signals. For the slider
            // that means writing its whole number over the stored size, for example 14 over 14.9.
            const QSignalBlocker blocker(m_family);
            // findData gives -1 for an unknown family, and that index leaves the picker with no
            // selection.
            m_family->setCurrentIndex(m_family->findData(family));
        }
        {
            const QSignalBlocker blocker(m_size);
            // std::clamp does not catch NaN, so a size that is not finite goes to the slider's
            // lower end.
            const double clamped = std::isfinite(size) ? std::clamp(size, double(kMinFontSize), double(kMaxFontSize))
                                                       : double(kMinFontSize);
            m_size->setValue(int(clamped));
        }
        // The label and the preview take the stored size, not the slider's position. For 14.9 the
        // label reads "14 pt" while the preview is drawn at 15 pixels.
        m_sizeLabel->setText(fontSizeText(size));
        m_preview->setFont(previewFont(family, size));
    }
}

void GeneralSettingsView::setDataDirectory(const QString &path)
{
    m_dataDirectory = path;
    m_location->setText(path);
    m_location->setToolTip(path);
    m_location->update();
}

// No choice or an empty path leaves the folder as it was.
void GeneralSettingsView::useCustomLocation()
{
    if (const std::optional<QString> chosen = folderChooser()(this); chosen && !chosen->isEmpty())
        setDataDirectory(*chosen);
}

// Asks the desktop's file manager over D-Bus and falls back to opening the folder's URL when there
// is no session bus or the call fails.
void GeneralSettingsView::showDataFolder()
{
    const QString path = m_dataDirectory;
    // The folder may not exist yet, or the path may name a file; the button then does nothing.
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return;
    const QUrl folder = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowFolders"));
    // The interface expects encoded URIs, not paths: a folder called "My Data" is sent as
    // "My%20Data".
    call << QStringList{folder.toString(QUrl::FullyEncoded)} << QString();
    // The answer may come after the pane is gone; the fallback still runs.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    // The folder is captured by value and the watcher is its own context, so nothing here refers
    // to the pane.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [folder](QDBusPendingCallWatcher *done) {
        if (done->isError())
            QDesktopServices::openUrl(folder);
        // The watcher belongs to the application object, so without this each click would leave
        // one behind until the program ends. Deletion is deferred because its own signal is still
        // being delivered.
        done->deleteLater();
    });
}

} // namespace vesk
