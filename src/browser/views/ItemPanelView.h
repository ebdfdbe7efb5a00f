#pragma once

// The "Metadata" panel at the right of an open document. Under its fixed
// header it shows, first match wins: the annotation editor while the PDF
// view is in annotate mode (a placeholder until an annotation is
// selected); the Reference tab of the document's library item; "Not in
// Library" for a document outside the library.
//
// The first time the panel is shown, an item without reference metadata
// gets one (ReferenceAutoFill, in the panel's own log lines); never again
// for this panel. A new panel (the right panel switching modes) checks
// again. The panel follows the store's revision: the Reference tab gets the
// item's fresh copy and keeps its edit state while the item is the same.
//
// Main thread.

#include "library/model/LibraryItem.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace vesk {

class AnnotationPropertyPanel;
class DocumentViewModel;
class LibraryStore;
class ReferenceMetadataView;

class ItemPanelView final : public QWidget
{
    Q_OBJECT
public:
    enum class Content { annotationPlaceholder, annotationEditor, reference, notInLibrary };

    explicit ItemPanelView(DocumentViewModel *viewModel, QWidget *parent = nullptr);
    ~ItemPanelView() override;

    [[nodiscard]] Content content() const { return m_content; }
    [[nodiscard]] bool hasTriggeredAutoExtract() const { return m_hasTriggeredAutoExtract; }
    [[nodiscard]] ReferenceMetadataView *referenceView() const { return m_reference; }
    [[nodiscard]] AnnotationPropertyPanel *annotationPanel() const { return m_annotation; }

    // Runs on every showing; acts on the first only.
    void autoExtractMetadata();
    void evaluate();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void clearContent();

    QPointer<DocumentViewModel> m_viewModel;
    QPointer<LibraryStore> m_store;
    bool m_hasTriggeredAutoExtract = false;
    Content m_content = Content::notInLibrary;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_shown = nullptr;
    ReferenceMetadataView *m_reference = nullptr;
    AnnotationPropertyPanel *m_annotation = nullptr;
};

} // namespace vesk
