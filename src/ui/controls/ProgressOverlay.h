#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QShortcut;

namespace vesk {

class SpinnerView;

// Dims the widget it is laid over (black at 30%) and shows a centred card with
// a spinner or a progress bar and its percentage, the message, and a Cancel
// button (Escape) when a cancel action is given. Follows its parent's size.
// Main thread.
class ProgressOverlay final : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressOverlay(QWidget *parent);
    ~ProgressOverlay() override;

    void setMessage(const QString &message);
    [[nodiscard]] QString message() const;
    // None: amount unknown (spinner). Otherwise a fraction 0...1.
    void setProgress(std::optional<double> progress);
    [[nodiscard]] std::optional<double> progress() const { return m_progress; }
    // An empty action hides the Cancel button and binds no key.
    void setOnCancel(std::function<void()> onCancel);

    [[nodiscard]] bool isSpinnerShown() const;
    [[nodiscard]] bool isBarShown() const;
    [[nodiscard]] int barValue() const; // per mille of the bar
    [[nodiscard]] QString percentText() const;
    [[nodiscard]] bool isCancelShown() const;
    [[nodiscard]] QPushButton *cancelButton() const { return m_cancel; }
    [[nodiscard]] QWidget *card() const { return m_card; }
    [[nodiscard]] QProgressBar *bar() const;
    [[nodiscard]] QLabel *messageLabel() const;

    // The message's width; longer messages wrap within it.
    static constexpr int kMessageWidth = 260;
    // The least the bar shows of work begun (per mille of its width).
    static constexpr int kLeastShownPerMille = 25;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void placeCard();
    // Focus to the overlay while it can be cancelled (given back when it goes).
    void takeKeys();

    QWidget *m_card;
    SpinnerView *m_spinner;
    QProgressBar *m_bar;
    QLabel *m_percent;
    QLabel *m_message;
    QPushButton *m_cancel;
    QShortcut *m_escape;
    std::optional<double> m_progress;
    std::function<void()> m_onCancel;
    QPointer<QWidget> m_previousFocus;
};

// An indeterminate spinning indicator (large control size, 32 points).
class SpinnerView final : public QWidget
{
    Q_OBJECT
public:
    explicit SpinnerView(QWidget *parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    int m_step = 0;
    int m_timer = 0;
};

} // namespace vesk
