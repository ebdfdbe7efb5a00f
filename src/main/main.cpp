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
    for (const QString &arg : args) {
        if (!QFileInfo::exists(arg))
            continue;
        state.addTab(new vesk::DocumentTab(kindOf(arg), QFileInfo(arg).completeBaseName()));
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
