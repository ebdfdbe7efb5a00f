#pragma once

// The button row over a text selection in a web-page tab: highlight,
// underline, highlight colour, add to chat, translate (with the translation
// extension), read aloud, copy, add to note (with the notes extension). An
// overlay widget inside the web view's window, placed 6 points above the
// selection (below it when the window has no room above) and kept inside
// the window; the colour row hangs 2 points under it.
//
// At most one is current in the whole application. A popup stops being
// current when it starts to fade out, so a selection made during the fade
// gets a new popup. Every action but the colour button and read aloud
// closes the popup; closing stops the tab's read-aloud. The actions use the
// latest selection text the page reported (setSelectedText).
//
// Main thread only.

#include "ui/controls/PopupControls.h"
#include "viewer/DocumentViewModel.h"

#include <QColor>
#include <QMetaObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QWebEngineView;

namespace vesk {

struct WebHighlightColor
{
    QString name;
    QColor swatch;
    QString css; // what the page stores and paints
};
// The eight colours, Yellow first.
[[nodiscard]] const std::vector<WebHighlightColor> &webHighlightColors();

class HTMLSelectionPopupPanel final : public QWidget
{
    Q_OBJECT
public:
    // Made hidden in the web view's window; show with showAt().
    HTMLSelectionPopupPanel(DocumentViewModel *model, const QString &selectedText, QWebEngineView *webView,
                            std::function<void()> onDismiss);
    ~HTMLSelectionPopupPanel() override;

    // The popup on screen; none while none is shown (or it is fading out).
    [[nodiscard]] static HTMLSelectionPopupPanel *current();

    // Shows the popup for a selection whose top centre and bottom centre
    // are `top` and `bottom` (window coordinates), fades it in and makes it
    // current.
    void showAt(QPointF top, QPointF bottom);
    void updatePosition(QPointF top, QPointF bottom);
    void setSelectedText(const QString &text) { m_selectedText = text; }
    [[nodiscard]] const QString &selectedText() const { return m_selectedText; }

    void applyHighlight(int colorIndex);
    void applyUnderline();
    void toggleColorPanel();
    void addSelectionToChat();
    void translateSelection();
    void toggleSpeech();
    void copySelection();
    void addToNote();
    void dismiss();

    [[nodiscard]] bool isDismissing() const { return m_dismissing; }
    [[nodiscard]] QWidget *colorSubPanel() const { return m_colorSubPanel.data(); }
    [[nodiscard]] PopupIconButton *speakButton() const { return m_speakButton.data(); }
    // A button by its tooltip; none when absent.
    [[nodiscard]] PopupIconButton *button(const QString &tooltip) const;
    // Whether `object` is this popup, its colour row or inside one of them.
    [[nodiscard]] bool isPopupWidget(const QObject *object) const;

signals:
    void dismissed();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void buildContent();
    void showColorPanel();
    void closeColorPanel();
    void finishDismissal();
    void runInPage(const QString &script);

    QPointer<DocumentViewModel> m_model;
    QString m_selectedText;
    QPointer<QWebEngineView> m_webView;
    std::function<void()> m_onDismiss;
    QPointer<PopupIconButton> m_speakButton;
    QPointer<QWidget> m_colorSubPanel;
    QMetaObject::Connection m_resignObserver;
    QPointF m_top;
    QPointF m_bottom;
    bool m_dismissing = false;
};

} // namespace vesk
