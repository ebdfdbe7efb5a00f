#pragma once

// Opens PDF files that reach the application from outside (the command
// line, a later launch's hand-off) through the application state, which
// brings an already open tab to the front.
//
// Stand-in: the document viewer's controller replaces this; it keeps these
// names. Main thread.

#include "app/AppState.h"

#include <QPointer>
#include <QString>

namespace vesk {

class PDFDocumentController final
{
public:
    void setAppState(AppState *state) { m_appState = state; }
    [[nodiscard]] AppState *appState() const { return m_appState.data(); }

    // Opens or selects the file's tab; throws the read error. Nothing
    // without an application state.
    DocumentTab *openDocument(const QString &path)
    {
        return m_appState ? m_appState->openDocument(path) : nullptr;
    }

private:
    QPointer<AppState> m_appState;
};

} // namespace vesk
