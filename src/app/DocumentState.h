#pragma once

#include <QObject>

#include <optional>

#include "app/common/ViewEnumerations.h"

namespace vesk {

// The view state of one document tab that the shell reads: panels, modes and
// loading. Setters notify only on a change. Main thread.
//
// Stand-in: the document viewer's own state object replaces this; it keeps
// these names.
class DocumentState final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    [[nodiscard]] bool isSidebarVisible() const { return m_sidebarVisible; }
    void setSidebarVisible(bool v) { assign(m_sidebarVisible, v); }
    [[nodiscard]] std::optional<RightPanelMode> rightPanelMode() const { return m_rightPanelMode; }
    void setRightPanelMode(std::optional<RightPanelMode> v) { assign(m_rightPanelMode, v); }
    [[nodiscard]] EditorMode editorMode() const { return m_editorMode; }
    void setEditorMode(EditorMode v) { assign(m_editorMode, v); }
    [[nodiscard]] bool isZenMode() const { return m_zen; }
    void setZenMode(bool v) { assign(m_zen, v); }
    [[nodiscard]] bool isPresentationMode() const { return m_presentation; }
    void setPresentationMode(bool v) { assign(m_presentation, v); }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    void setLoading(bool v) { assign(m_loading, v); }

signals:
    void changed();

private:
    template<typename T> void assign(T &field, const T &value)
    {
        if (field == value)
            return;
        field = value;
        emit changed();
    }

    bool m_sidebarVisible = true;
    std::optional<RightPanelMode> m_rightPanelMode;
    EditorMode m_editorMode = EditorMode::viewer;
    bool m_zen = false;
    bool m_presentation = false;
    bool m_loading = false;
};

} // namespace vesk
