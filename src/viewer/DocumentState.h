#pragma once

// The view state of one document tab: where the reader is (page, zoom,
// display mode), the last find, the selected annotation and text, the
// editing mode, the side panels, zen and presentation mode, and the load
// and error state of web content. Each DocumentViewModel owns one.
//
// Every setter stores silently when the value equals the stored one and
// emits changed() otherwise (the find results compared element by
// element). Main thread only.

#include "ui/ViewEnumerations.h"
#include "platform/pdf/PDFAnnotation.h"
#include "platform/pdf/PDFSelection.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace vesk {

// The PDF view's page layout, by its stored raw value ("displayMode").
enum class PDFDisplayMode { singlePage = 0, singlePageContinuous = 1, twoUp = 2, twoUpContinuous = 3 };

// The layout to restore when presentation mode ends.
struct PresentationSavedState
{
    bool isSidebarVisible = true;
    std::optional<RightPanelMode> rightPanelMode;
    bool isZenMode = false;
    PDFDisplayMode displayMode = PDFDisplayMode::singlePageContinuous;
    EditorMode editorMode = EditorMode::viewer;
    bool wasAlreadyFullScreen = false;
    bool operator==(const PresentationSavedState &) const = default;
};

class DocumentState final : public QObject
{
    Q_OBJECT
public:
    // Page index 0 at zoom 1.0, single page continuous, the thumbnails
    // sidebar shown, no right panel, viewer mode.
    using QObject::QObject;

    [[nodiscard]] int currentPageIndex() const { return m_currentPageIndex; }
    void setCurrentPageIndex(int v) { assign(m_currentPageIndex, v); }
    [[nodiscard]] double zoomLevel() const { return m_zoomLevel; }
    void setZoomLevel(double v) { assign(m_zoomLevel, v); }
    [[nodiscard]] PDFDisplayMode displayMode() const { return m_displayMode; }
    void setDisplayMode(PDFDisplayMode v) { assign(m_displayMode, v); }

    [[nodiscard]] const QString &searchQuery() const { return m_searchQuery; }
    void setSearchQuery(const QString &v) { assign(m_searchQuery, v); }
    [[nodiscard]] const QList<pdf::PDFSelection> &searchResults() const { return m_searchResults; }
    void setSearchResults(const QList<pdf::PDFSelection> &v) { assign(m_searchResults, v); }
    [[nodiscard]] int currentSearchIndex() const { return m_currentSearchIndex; }
    void setCurrentSearchIndex(int v) { assign(m_currentSearchIndex, v); }

    [[nodiscard]] const std::optional<pdf::PDFAnnotation> &selectedAnnotation() const { return m_selectedAnnotation; }
    void setSelectedAnnotation(const std::optional<pdf::PDFAnnotation> &v) { assign(m_selectedAnnotation, v); }
    [[nodiscard]] EditorMode editorMode() const { return m_editorMode; }
    void setEditorMode(EditorMode v) { assign(m_editorMode, v); }
    [[nodiscard]] SidebarMode sidebarMode() const { return m_sidebarMode; }
    void setSidebarMode(SidebarMode v) { assign(m_sidebarMode, v); }
    [[nodiscard]] bool isSidebarVisible() const { return m_sidebarVisible; }
    void setSidebarVisible(bool v) { assign(m_sidebarVisible, v); }
    // None hides the right panel.
    [[nodiscard]] std::optional<RightPanelMode> rightPanelMode() const { return m_rightPanelMode; }
    void setRightPanelMode(std::optional<RightPanelMode> v) { assign(m_rightPanelMode, v); }
    [[nodiscard]] bool isZenMode() const { return m_zen; }
    void setZenMode(bool v) { assign(m_zen, v); }
    [[nodiscard]] bool isPresentationMode() const { return m_presentation; }
    void setPresentationMode(bool v) { assign(m_presentation, v); }
    // Present only while presentation mode is on.
    [[nodiscard]] const std::optional<PresentationSavedState> &presentationSavedState() const { return m_presentationSaved; }
    void setPresentationSavedState(const std::optional<PresentationSavedState> &v) { assign(m_presentationSaved, v); }

    // 0.0 to 1.0, written by the web view.
    [[nodiscard]] double webLoadProgress() const { return m_webLoadProgress; }
    void setWebLoadProgress(double v) { assign(m_webLoadProgress, v); }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    void setLoading(bool v) { assign(m_loading, v); }
    [[nodiscard]] const std::optional<QString> &errorMessage() const { return m_errorMessage; }
    void setErrorMessage(const std::optional<QString> &v) { assign(m_errorMessage, v); }
    [[nodiscard]] bool showError() const { return m_showError; }
    void setShowError(bool v) { assign(m_showError, v); }
    [[nodiscard]] const std::optional<QString> &selectedText() const { return m_selectedText; }
    void setSelectedText(const std::optional<QString> &v) { assign(m_selectedText, v); }

    // Zoom to Fit asks the PDF view for the zoom that fits the page in it;
    // each request counts once, so a repeat after scrolling fits again.
    [[nodiscard]] quint64 zoomToFitRequests() const { return m_zoomToFitRequests; }
    void requestZoomToFit()
    {
        ++m_zoomToFitRequests;
        emit changed();
    }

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

    int m_currentPageIndex = 0;
    double m_zoomLevel = 1.0;
    PDFDisplayMode m_displayMode = PDFDisplayMode::singlePageContinuous;
    QString m_searchQuery;
    QList<pdf::PDFSelection> m_searchResults;
    int m_currentSearchIndex = 0;
    std::optional<pdf::PDFAnnotation> m_selectedAnnotation;
    EditorMode m_editorMode = EditorMode::viewer;
    SidebarMode m_sidebarMode = SidebarMode::thumbnails;
    bool m_sidebarVisible = true;
    std::optional<RightPanelMode> m_rightPanelMode;
    bool m_zen = false;
    bool m_presentation = false;
    std::optional<PresentationSavedState> m_presentationSaved;
    double m_webLoadProgress = 0.0;
    bool m_loading = false;
    std::optional<QString> m_errorMessage;
    bool m_showError = false;
    std::optional<QString> m_selectedText;
    quint64 m_zoomToFitRequests = 0;
};

} // namespace vesk
