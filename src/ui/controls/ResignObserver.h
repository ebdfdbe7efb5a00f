#pragma once

// Closes a floating popup when the application stops being active (the
// user switched to another program). Every popup kind calls this once when
// it is shown and keeps the returned registration in its `resignObserver`
// field; its closing operation calls removeResignObserver before it fades
// out, so a later change finds nothing registered.
//
// The registration holds the panel weakly: a panel deleted without closing
// leaves a registration whose action does nothing. Main thread only.

#include <QMetaObject>
#include <QObject>

#include <functional>

namespace vesk {

// Replaces any registration in `resignObserver` with one that calls `close`
// while `panel` still exists, once the application is no longer active.
void observeResignActive(QObject *panel, std::function<void()> close, QMetaObject::Connection &resignObserver);
// Drops the registration and clears the field; nothing when there is none.
void removeResignObserver(QMetaObject::Connection &resignObserver);

} // namespace vesk
