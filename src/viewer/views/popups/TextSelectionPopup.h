#pragma once

// The button row over a text selection in a PDF tab: highlight, underline,
// colour palette, add to chat, translate (with the translation extension),
// read aloud, copy, add to note (with the notes extension). Every action
// but the palette and read aloud clears the view's selection and closes
// the popup; closing always stops the tab's read-aloud.
//
// "Add to Chat" and "Add to Note" label and link the page the selection
// starts on (the popup's anchor page), which in continuous view need not be
// the page the view reports as current.
//
// TextSelectionPopupHooks is the coordinator's side: it shows one popup at a
// time for a view's selection and answers which widgets belong to it.
//
// Main thread only.

#include "ui/controls/PopupControls.h"
#include "platform/pdf/PDFSelection.h"
#include "viewer/DocumentViewModel.h"
#include "viewer/views/popups/FloatingPopup.h"
#include "viewer/views/PDFViewCoordinator.h"

#include <QPointer>

#include <functional>

namespace vesk {

class TextSelectionPopupPanel final : public FloatingPopup
{
    Q_OBJECT
public:
    // Anchored at the top centre of the selection on its first page.
    TextSelectionPopupPanel(DocumentViewModel *model, VeskloreView *view, pdf::PDFSelection selection,
                            std::function<void()> onDismiss);

    [[nodiscard]] const pdf::PDFSelection &selection() const { return m_selection; }
    [[nodiscard]] PopupIconButton *speakButton() const { return m_speakButton.data(); }
    // A button by its tooltip ("Highlight", "Translate"...); none when absent.
    [[nodiscard]] PopupIconButton *button(const QString &tooltip) const;

    void highlightSelection();
    void underlineSelection();
    void applyColor(const QColor &color);
    void toggleColorSubPanel();
    void addToChat();
    void translateSelection();
    void toggleSpeech();
    void copySelection();
    void addToNotes();

    // The quote block "Add to Note" appends for `text` and `link`.
    [[nodiscard]] static QString quoteBlock(const QString &text, const QString &link);

protected:
    QPoint originFor(QPointF anchor, QSize size, QSize window) const override;
    void willDismiss() override;

private:
    void buildContent();
    void clearAndClose();

    QPointer<DocumentViewModel> m_model;
    pdf::PDFSelection m_selection;
    QPointer<PopupIconButton> m_speakButton;
};

class TextSelectionPopupHooks final : public PDFViewCoordinatorHooks
{
public:
    explicit TextSelectionPopupHooks(DocumentViewModel *model);
    ~TextSelectionPopupHooks() override;

    [[nodiscard]] TextSelectionPopupPanel *popup() const { return m_popup.data(); }

    // A selection that is blank after trimming, or has no page, shows nothing.
    void showSelectionPopup(VeskloreView *view, const pdf::PDFSelection &selection, QPoint globalAnchor) override;
    void dismissSelectionPopup() override;
    bool isPopupShown() const override { return m_popup && !m_popup->isDismissing(); }
    bool isPopupWidget(const QObject *object) const override;

    // The markup side is PDFAnnotationHooks'; these do nothing here.
    AnnotationTool currentTool() const override { return AnnotationTool::none; }
    void applyToolToSelection(VeskloreView *, AnnotationTool) override {}
    void showContextMenu(VeskloreView *, QPoint) override {}
    void deleteAnnotation(const pdf::PDFAnnotation &) override {}

private:
    QPointer<DocumentViewModel> m_model;
    QPointer<TextSelectionPopupPanel> m_popup;
};

} // namespace vesk
