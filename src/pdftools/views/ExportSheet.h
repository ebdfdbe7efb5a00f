#pragma once

// The sheet "Export Document": the chosen pages of the tab's PDF as image
// files in a new folder, or their text in one file (plain or RTF).
//
// States: idle (settings editable; an earlier error may show) -> exporting
// (Export disabled, the progress overlay over the sheet) -> idle again on
// a cancelled panel or a failure (with its message under the page range),
// or closed on success, after which the folder or file is opened. Cancel
// and Escape close the sheet in idle. The settings are view state, made
// afresh with each sheet.
//
// The export itself runs on a worker, one page after the other, while the
// overlay shows; the panel runs modally on the main thread before it. A
// sheet closed meanwhile receives nothing. Main thread.

#include "pdftools/PageExport.h"
#include "pdftools/PageRange.h"
#include "ui/controls/ProgressOverlay.h"
#include "pdftools/views/ToolDialogs.h"

#include <QCoro/QCoroTask>

#include <QDialog>
#include <QPointer>

#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace vesk {

class DocumentViewModel;
class ImageExportOptionsView;
class PageRangeSelector;

class SegmentedPicker;

class ExportSheet final : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 450;
    static inline const QList<int> kDPIPresets{72, 150, 225, 300, 600};

    explicit ExportSheet(DocumentViewModel *viewModel, QWidget *parent = nullptr);

    [[nodiscard]] PageExportFormat exportFormat() const { return m_exportFormat; }
    void setExportFormat(PageExportFormat format);
    [[nodiscard]] const PageRange &pageRange() const { return m_pageRange; }
    [[nodiscard]] const ImageExportSettings &imageSettings() const { return m_imageSettings; }
    void setImageSettings(const ImageExportSettings &settings);
    [[nodiscard]] bool isExporting() const { return m_isExporting; }
    [[nodiscard]] const std::optional<QString> &errorMessage() const { return m_errorMessage; }

    // The Export button's action. Resolves when the export has ended (the
    // sheet then is closed or back to idle).
    QCoro::Task<void> performExport();

    // The panels and openers (tests script them).
    ToolDialogs dialogs = installedToolDialogs();

    [[nodiscard]] SegmentedPicker *formatPicker() const { return m_formatPicker; }
    [[nodiscard]] ImageExportOptionsView *imageOptions() const { return m_imageOptions; }
    [[nodiscard]] PageRangeSelector *rangeSelector() const { return m_rangeSelector; }
    [[nodiscard]] QLabel *errorLabel() const { return m_errorLabel; }
    [[nodiscard]] QLabel *textFormatCaption() const { return m_textCaption; }
    [[nodiscard]] QPushButton *exportButton() const { return m_exportButton; }
    [[nodiscard]] QPushButton *cancelButton() const { return m_cancelButton; }
    [[nodiscard]] ProgressOverlay *progressOverlay() const { return m_overlay.data(); }

signals:
    // Each export's end, whatever it was.
    void exportFinished();

protected:
    void reject() override;

private:
    QCoro::Task<void> exportPageImages();
    QCoro::Task<void> exportPageText();
    void setExporting(bool exporting);
    void setErrorMessage(std::optional<QString> message);
    void refresh();

    QPointer<DocumentViewModel> m_viewModel;
    PageExportFormat m_exportFormat = PageExportFormat::images;
    PageRange m_pageRange;
    bool m_isExporting = false;
    std::optional<QString> m_errorMessage;
    ImageExportSettings m_imageSettings;

    SegmentedPicker *m_formatPicker;
    QStackedWidget *m_formatBlock;
    ImageExportOptionsView *m_imageOptions;
    QLabel *m_textCaption;
    PageRangeSelector *m_rangeSelector;
    QLabel *m_errorLabel;
    QPushButton *m_cancelButton;
    QPushButton *m_exportButton;
    QPointer<ProgressOverlay> m_overlay;
};

} // namespace vesk
