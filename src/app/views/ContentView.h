#pragma once

#include <QPointer>
#include <QWidget>

#include "app/DocumentTab.h"
#include "ui/DocumentAction.h"
#include "ui/controls/PlaceholderPanel.h"
#include "ui/controls/ProgressOverlay.h"

#include <QMessageBox>

namespace vesk {

class PDFTabHost;
class QuizCardsViewModel;
class RightPanelContentView;

// An 11-point white strip with a centred separator line that reports
// horizontal drags, each as the movement since the previous report.
class PanelResizeHandle final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int handleWidth = 11;
    explicit PanelResizeHandle(QWidget *parent = nullptr);

signals:
    void dragged(double dx);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::optional<double> m_lastX;
};

// The view of one document tab, side by side: the left sidebar with its
// resize handle while shown (the sidebar switcher, or Markdown's outline),
// the reader for the content type (or the empty state), the right panel with its handle while its mode is set. Over it
// the snapshot overlay in snapshot mode, the quiz review while one runs and
// the progress overlay ("Processing...") while the document loads; the
// error alert while the state says so; the export and accessibility sheets
// on their document actions, for the tab in front only, and the sheet
// making a PDF from images when asked. A PDF reader gets
// the text selection popup and, in snapshot mode, the capturing overlay;
// web and media tabs get the area capture over their page view. Main thread.
class ContentView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr double initialSidebarWidth = 240;
    static constexpr double initialRightPanelWidth = 520;
    static constexpr double minSidebarWidth = 140;
    static constexpr double maxSidebarWidth = 380;
    static constexpr double minRightPanelWidth = 320;
    static constexpr double maxPanelShare = 0.6;
    static constexpr double minReaderWidth = 300;

    explicit ContentView(DocumentTab *tab, QWidget *parent = nullptr);

    [[nodiscard]] DocumentTab *tab() const { return m_tab.data(); }
    [[nodiscard]] RightPanelContentView *rightPanel() const { return m_right; }
    [[nodiscard]] QWidget *rightColumn() const { return m_rightColumn; }
    [[nodiscard]] QWidget *sidebar() const { return m_sidebar; }
    [[nodiscard]] PanelResizeHandle *sidebarHandle() const { return m_sidebarHandle; }
    [[nodiscard]] PanelResizeHandle *rightHandle() const { return m_rightHandle; }
    // The loading overlay while shown, else none.
    [[nodiscard]] ProgressOverlay *progressOverlay() const { return m_overlay.data(); }
    // The PDF reader of a PDF tab with a document, else none.
    [[nodiscard]] PDFTabHost *pdfViewer() const { return m_pdf; }
    [[nodiscard]] QWidget *reader() const { return m_reader; }
    [[nodiscard]] QWidget *snapshotOverlay() const { return m_snapshot; }
    [[nodiscard]] QWidget *reviewOverlay() const { return m_review; }
    [[nodiscard]] QMessageBox *errorAlert() const { return m_alert.data(); }

    [[nodiscard]] double sidebarWidth() const { return m_sidebarWidth; }
    [[nodiscard]] double rightPanelWidth() const { return m_rightPanelWidth; }
    // The width the right panel is shown at: the wanted width within 60 %
    // of this view's width.
    [[nodiscard]] double shownRightPanelWidth() const;
    // The two width rules, as the handles apply them.
    void dragSidebarHandle(double dx);
    void dragRightHandle(double dx);

    [[nodiscard]] bool showsExportSheet() const { return m_showExportSheet; }
    [[nodiscard]] bool showsAccessibilityChecker() const { return m_showAccessibilityChecker; }
    [[nodiscard]] bool showsImportSheet() const { return m_showImportSheet; }
    // The open sheet, else none.
    [[nodiscard]] QWidget *sheet() const { return m_sheet.data(); }
    // "Create PDF from Images" over a PDF tab (no sheet is open already).
    void presentImportSheet();
    // The PDF tools' sheets reached from the menu, over a PDF tab.
    enum class PDFToolSheet { security, digitalSignature };
    void presentPDFToolSheet(PDFToolSheet sheet);
    [[nodiscard]] bool showsToolSheet() const { return m_showToolSheet; }
    // Dismisses the open sheet, which sets its flag back.
    void dismissSheets();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void refreshOnce();
    void layoutColumns();
    void handleDocumentAction(DocumentAction action);
    void presentSheet(QDialog *sheet, bool &flag);
    void showErrorAlert();
    QWidget *makeEmptyState();

    QPointer<DocumentTab> m_tab;
    double m_sidebarWidth = initialSidebarWidth;
    double m_rightPanelWidth = initialRightPanelWidth;
    bool m_showExportSheet = false;
    bool m_showImportSheet = false;
    bool m_showToolSheet = false;
    bool m_showAccessibilityChecker = false;
    bool m_refreshing = false;
    bool m_refreshAgain = false;
    QWidget *m_sidebar; // the document sidebar, or Markdown's outline
    PanelResizeHandle *m_sidebarHandle;
    QWidget *m_centre;
    QWidget *m_reader = nullptr;
    PDFTabHost *m_pdf = nullptr;
    QWidget *m_snapshot = nullptr;
    QWidget *m_review = nullptr;
    QPointer<QuizCardsViewModel> m_watchedCards;
    PanelResizeHandle *m_rightHandle;
    QWidget *m_rightColumn;
    RightPanelContentView *m_right;
    QPointer<ProgressOverlay> m_overlay;
    QPointer<QMessageBox> m_alert;
    QPointer<QWidget> m_sheet;
};

} // namespace vesk
