#pragma once

// The application's side of the library-change notice (its names, the
// posting and the observer live in library/support). Main thread.

#include "library/support/LibraryChangeNotice.h"

#include <QVariantMap>

namespace vesk {

class AppState;

// Re-reads the library, shows the message and logs the operation (info,
// "store"). Nothing for a notice that is not from the tool.
void applyLibraryChange(AppState &state, const QVariantMap &userInfo);

// A change the library store kept for another program's lock and had to
// give up is shown as an alert with the reason (never only a log line).
// Once, after the application state has its store.
void alertWhenWritesAreNotMade(AppState &state);

} // namespace vesk
