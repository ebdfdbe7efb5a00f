#include "ui/controls/ResignObserver.h"

#include <QGuiApplication>
#include <QPointer>

namespace vesk {

void observeResignActive(QObject *panel, std::function<void()> close, QMetaObject::Connection &resignObserver)
{
    removeResignObserver(resignObserver);
    if (!qGuiApp)
        return;
    QPointer<QObject> weak(panel);
    // The application is the context: the registration outlives a panel
    // that goes without closing, and then finds no panel.
    resignObserver = QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, qGuiApp,
                                      [weak, close = std::move(close)](Qt::ApplicationState state) {
                                          if (state != Qt::ApplicationActive && weak && close)
                                              close();
                                      });
}

void removeResignObserver(QMetaObject::Connection &resignObserver)
{
    if (resignObserver)
        QObject::disconnect(resignObserver);
    resignObserver = {};
}

} // namespace vesk
