#include "app/LibraryChangeNotice.h"

#include "app/AppState.h"
#include "library/support/LogCategory.h"

namespace vesk {

void applyLibraryChange(AppState &state, const QVariantMap &userInfo)
{
    const auto change = interpretLibraryChange(userInfo);
    if (!change)
        return;
    if (state.libraryStore())
        state.libraryStore()->invalidateCaches();
    state.setImportNotification(change->message);
    logInfo(LogCategory::store, QStringLiteral("Applied external library change from vesk CLI: ") + change->operation);
}

} // namespace vesk
