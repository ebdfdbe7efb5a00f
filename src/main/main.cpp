// Entry point. Until the application shell lands this opens a plain main
// window so the run command has something to show.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vesklore"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Vesklore"));
    auto *label = new QLabel(QStringLiteral("Vesklore"), &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(1224, 810);
    window.show();
    return app.exec();
}
