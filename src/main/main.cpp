// Entry point. Until the shell's launch sequence lands this opens the main
// window with the root view; files named on the command line open as tabs.
#include <QApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <QTimer>

#include "app/AppState.h"
#include "library/support/Preferences.h"
#include "app/views/AppStyle.h"
#include "app/views/RootView.h"
#include "library/support/DataFolder.h"

namespace {

vesk::TabContentKind kindOf(const QString &path)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("html") || ext == QLatin1String("htm"))
        return vesk::TabContentKind::html;
    if (ext == QLatin1String("md") || ext == QLatin1String("markdown"))
        return vesk::TabContentKind::markdown;
    return vesk::TabContentKind::pdf;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vesklore"));
    const auto mode = vesk::fromRawValue<vesk::AppearanceMode>(vesk::Preferences::shared().stringValue(vesk::prefkeys::appearanceMode, QStringLiteral("system")));
    vesk::applyAppStyle(vesk::appearanceIsDark(mode.value_or(vesk::AppearanceMode::system)));

    vesk::AppState state;
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Vesklore"));
    state.setWindow(&window);
    window.setCentralWidget(new vesk::RootView(&state, &window));
    window.setMinimumSize(800, 500);
    window.resize(1224, 810);

    const QStringList args = QApplication::arguments().mid(1);
    const QString storage = QFileInfo(vesk::dataFolderPath() + QStringLiteral("/storage")).absoluteFilePath();
    for (const QString &arg : args) {
        const QFileInfo file(arg);
        if (!file.exists())
            continue;
        auto *tab = new vesk::DocumentTab(kindOf(arg), file.completeBaseName());
        // A file in a storage folder belongs to the library item of that key.
        const QFileInfo folder(file.absolutePath());
        if (folder.absolutePath() == storage)
            tab->viewModel()->setItemStorageKey(folder.fileName());
        state.addTab(tab);
    }
    window.show();

    // scripts/screenshot: write the window to a PNG once it has settled.
    const QString shot = qEnvironmentVariable("VESK_SCREENSHOT");
    if (!shot.isEmpty()) {
        QTimer::singleShot(800, &window, [&window, shot] {
            window.grab().save(shot, "PNG");
            QApplication::quit();
        });
    }
    return app.exec();
}
