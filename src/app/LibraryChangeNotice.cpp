#include "app/LibraryChangeNotice.h"

#include "app/AppState.h"
#include "library/store/LibraryStore.h"
#include "library/support/LogCategory.h"

#include <QPointer>
#include <QTimer>

namespace vesk {

void applyLibraryChange(AppState &state, const QVariantMap &userInfo)
{
    const auto change = interpretLibraryChange(userInfo);
    if (!change)
        return;
    // Never a read here: the store finds what the tool changed on the
    // catalogue's worker and tells the views when it has it.
    if (LibraryStoreLink *link = state.libraryStore()) {
        if (LibraryStore *store = link->store())
            store->takeUpOutsideChange();
        else
            link->invalidateCaches();
    }
    state.setImportNotification(change->message);
    logInfo(LogCategory::store, QStringLiteral("Applied external library change from vesk CLI: ") + change->operation);
}

void alertWhenWritesAreNotMade(AppState &state)
{
    LibraryStore *store = state.libraryStore() ? state.libraryStore()->store() : nullptr;
    if (!store)
        return;
    QObject::connect(store, &LibraryStore::writeNotMade, &state, [&state](const QString &, const QString &message) {
        // After the store's own turn: the alert runs a loop of its own.
        QTimer::singleShot(0, &state, [&state, message] {
            if (state.presentAlert)
                state.presentAlert(ShellAlert{AlertStyle::warning, QStringLiteral("Your change was not saved"), message,
                                              {QStringLiteral("OK")}});
        });
    });
}

} // namespace vesk
