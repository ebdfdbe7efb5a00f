#pragma once

// The actions on an area captured from a web or media page: add the image
// to the tab's chat (as page 0), add it to the open note, or copy it (with
// the "Copied to clipboard" toast). An overlay widget inside the page's
// window, 246 wide, centred 8 points under the anchor and kept inside the
// window.
//
// At most one is on screen in the whole application: showing one dismisses
// the previous. Each action, and the application going inactive, closes
// it; `onDismiss` runs once the fade-out ends. Main thread only.

#include "viewer/DocumentViewModel.h"

#include <QByteArray>
#include <QMetaObject>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace vesk {

class PopupActionButton;

class WebAreaPopupPanel final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 246;
    static constexpr int kGapBelowAnchor = 8;

    // Builds, places and shows the popup for `png` under `anchor` (window
    // coordinates of `window`), after dismissing the current one.
    static WebAreaPopupPanel *show(const QByteArray &png, DocumentViewModel *model, QPointF anchor, QWidget *window,
                                   std::function<void()> onDismiss);
    [[nodiscard]] static WebAreaPopupPanel *current();

    ~WebAreaPopupPanel() override;

    void addSelectionToChat();
    void addToNote();
    void copyImage();
    void dismiss();

    [[nodiscard]] bool isDismissing() const { return m_dismissing; }
    [[nodiscard]] const QByteArray &imageData() const { return m_imageData; }
    // A button by its title; none when absent.
    [[nodiscard]] PopupActionButton *button(const QString &title) const;

signals:
    void dismissed();

private:
    WebAreaPopupPanel(const QByteArray &png, DocumentViewModel *model, QWidget *window,
                      std::function<void()> onDismiss);
    void buildContent();
    void place(QPointF anchor);
    void finishDismissal();

    QPointer<DocumentViewModel> m_model;
    QByteArray m_imageData;
    std::function<void()> m_onDismiss;
    QMetaObject::Connection m_resignObserver;
    bool m_dismissing = false;
};

// The block "Add to Note" appends for the image stored at `path`.
[[nodiscard]] QString noteImageBlock(const QString &path, const QString &label);

} // namespace vesk
