#pragma once

// The pieces the floating selection popups are built from: a rounded
// translucent background painted from the palette, round colour swatches,
// square icon buttons, icon-and-label buttons with a busy spinner, a
// bordered titled button, the thin separator of a button row, the fades the
// popups show and hide with, and a short confirmation toast over a window.
//
// The custom buttons fire on release, and only when the release lies inside
// them: pressing and sliding off cancels. Hover and press fills use the
// accent colour (0.1 hovered, 0.18 pressed).
//
// Fades run on a QGraphicsOpacityEffect of the widget. Tests switch the
// durations to zero (setPopupAnimationsEnabled(false)); a zero fade-out
// completes before it returns.
//
// Main thread only.

#include <QColor>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace vesk {

// --- Fades ------------------------------------------------------------------

inline constexpr int kPopupFadeInMs = 120;
inline constexpr int kSubPanelFadeInMs = 100;
inline constexpr int kPopupFadeOutMs = 80;
inline constexpr int kToastFadeInMs = 200;
inline constexpr int kToastFadeOutMs = 300;
inline constexpr int kToastShownMs = 1500;

// On by default; off makes every fade instant.
void setPopupAnimationsEnabled(bool enabled);
[[nodiscard]] bool popupAnimationsEnabled();

// Opacity 0 -> 1 over 0.12 s (popups) or 0.10 s (colour rows).
void popupFadeInAnimation(QWidget *widget);
void subPanelFadeInAnimation(QWidget *widget);
// Opacity -> 0 over 0.08 s, then `done` (dropped when the widget goes first).
void popupFadeOutAnimation(QWidget *widget, std::function<void()> done);

// --- Background and separator -------------------------------------------------

// Wraps `content` in a rounded translucent panel and returns the panel;
// the content fills it.
[[nodiscard]] QWidget *makePopupBackground(QWidget *content, qreal cornerRadius);
// A 1 x 20 point container holding a centred vertical line.
[[nodiscard]] QWidget *makePopupSeparator();

// --- Controls ------------------------------------------------------------------

// A filled circle inset 1 point (0.5 while hovered, with a hover ring).
class ColorDotView final : public QWidget
{
    Q_OBJECT
public:
    ColorDotView(const QColor &color, int side, std::function<void()> onClick, QWidget *parent = nullptr);
    [[nodiscard]] QColor color() const { return m_color; }
    [[nodiscard]] bool isHovered() const { return m_hovered; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QColor m_color;
    std::function<void()> m_onClick;
    bool m_hovered = false;
};

// A small indeterminate spinner (14 points) for busy buttons.
class PopupSpinner final : public QWidget
{
    Q_OBJECT
public:
    explicit PopupSpinner(QWidget *parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override { return {14, 14}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_step = 0;
    int m_timer = 0;
};

// A 32-point square with a symbol; the speak button switches its symbol.
class PopupIconButton final : public QWidget
{
    Q_OBJECT
public:
    PopupIconButton(const QString &symbol, const QString &tooltip, std::function<void()> onClick,
                    QWidget *parent = nullptr);

    // An unknown name leaves the symbol as it was.
    void setSymbol(const QString &symbol);
    // Empty when the button was made with an unknown name.
    [[nodiscard]] QString symbol() const { return m_symbol; }
    [[nodiscard]] bool isHovered() const { return m_hovered; }
    [[nodiscard]] bool isPressed() const { return m_pressed; }
    // The fill painted now (transparent when none).
    [[nodiscard]] QColor backgroundFill() const;
    [[nodiscard]] QColor iconTint() const;
    // A spinner in place of the symbol while the popup waits for work the
    // button started.
    void setBusy(bool busy);
    [[nodiscard]] bool isBusy() const { return m_spinner != nullptr; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_symbol;
    std::function<void()> m_onClick;
    bool m_hovered = false;
    bool m_pressed = false;
    PopupSpinner *m_spinner = nullptr;
};

// A 32-point-high button with a 16-point symbol and an 11-point label; while
// loading a spinner stands in for the symbol and presses do nothing.
class PopupLabeledButton final : public QWidget
{
    Q_OBJECT
public:
    PopupLabeledButton(const QString &symbol, const QString &label, std::function<void()> onClick,
                       QWidget *parent = nullptr);

    void startLoading();
    void stopLoading();
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] PopupSpinner *spinner() const { return m_spinner; }
    [[nodiscard]] QString symbol() const { return m_symbol; }
    [[nodiscard]] QString label() const;
    [[nodiscard]] bool isHovered() const { return m_hovered; }
    [[nodiscard]] QColor backgroundFill() const;
    [[nodiscard]] QColor foregroundTint() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void applyTint();

    QString m_symbol;
    std::function<void()> m_onClick;
    QLabel *m_label;
    PopupSpinner *m_spinner = nullptr;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_loading = false;
};

// A bordered push button with a leading 11-point symbol, 28 points high.
class PopupActionButton final : public QPushButton
{
    Q_OBJECT
public:
    PopupActionButton(const QString &symbol, const QString &title, std::function<void()> onClick,
                      QWidget *parent = nullptr);

private:
    std::function<void()> m_onClick;
};

// --- Toast -----------------------------------------------------------------------

// A 180 x 36 card with a green check and `text`, centred on `window`, that
// ignores the mouse, fades in, stays 1.5 s and fades out. Returns the card
// (it deletes itself); none without a window.
QWidget *showPopupToast(QWidget *window, const QString &text);
// Runs `action` after `ms` while `context` lives; QTimer by default. Tests
// set one to step the toast's 1.5 s by hand; an empty one restores QTimer.
using PopupTimer = std::function<void(int ms, QObject *context, std::function<void()> action)>;
void setPopupToastTimer(PopupTimer timer);

} // namespace vesk
