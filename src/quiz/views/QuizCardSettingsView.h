#pragma once

// The settings page of the quiz-card extension: six "quizCard_" settings,
// each control bound to its key and stored at once. The page shows the raw
// stored values with its own defaults (a stored 0 shows as 0; a value of the
// wrong type shows the default), while the readers apply QuizSettings'
// fallbacks. Rebuilt from the store whenever one of the keys changes, also
// from elsewhere. Main thread.

#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSlider;
class QToolButton;

namespace vesk {

class Preferences;

// A number with a pair of step buttons; the value stays inside the range
// when stepped, but a value set from outside the range is shown as it is.
class QuizStepper final : public QWidget
{
    Q_OBJECT
public:
    QuizStepper(int minimum, int maximum, QString suffix, QWidget *parent = nullptr);
    [[nodiscard]] qint64 value() const { return m_value; }
    void setValue(qint64 value); // no signal
    [[nodiscard]] int minimum() const { return m_minimum; }
    [[nodiscard]] int maximum() const { return m_maximum; }
    void stepUp();
    void stepDown();
    [[nodiscard]] QLabel *label() const { return m_label; }
    [[nodiscard]] QToolButton *upButton() const { return m_up; }
    [[nodiscard]] QToolButton *downButton() const { return m_down; }

signals:
    void valueEdited(qint64 value);

private:
    void step(int delta);
    void refresh();

    int m_minimum;
    int m_maximum;
    QString m_suffix;
    qint64 m_value = 0;
    QLabel *m_label;
    QToolButton *m_down;
    QToolButton *m_up;
};

class QuizCardSettingsView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int retentionMinimum = 70;
    static constexpr int retentionMaximum = 99;

    // Over the application's preferences store.
    explicit QuizCardSettingsView(QWidget *parent = nullptr);
    explicit QuizCardSettingsView(Preferences &preferences, QWidget *parent = nullptr);

    [[nodiscard]] QSlider *retentionSlider() const { return m_retention; }
    [[nodiscard]] QLabel *retentionLabel() const { return m_retentionLabel; }
    [[nodiscard]] QLineEdit *maxIntervalField() const { return m_maxInterval; }
    [[nodiscard]] QuizStepper *dailyNewStepper() const { return m_dailyNew; }
    [[nodiscard]] QComboBox *ratingButtonsPicker() const { return m_ratingButtons; }
    [[nodiscard]] QuizStepper *leechThresholdStepper() const { return m_leechThreshold; }
    [[nodiscard]] QCheckBox *autoSuspendToggle() const { return m_autoSuspend; }

    // Values as the page reads them: stored when of the right type, else
    // the page's default.
    [[nodiscard]] double storedRetention() const;
    [[nodiscard]] qint64 storedInteger(const QString &key, qint64 fallback) const;
    [[nodiscard]] bool storedBool(const QString &key, bool fallback) const;

    // "90%": the retention times 100, cut toward zero.
    [[nodiscard]] static QString percentText(double retention);

private:
    void build();
    void refresh();
    void storeMaxInterval(const QString &text);

    Preferences &m_preferences;
    bool m_refreshing = false;
    QSlider *m_retention = nullptr;
    QLabel *m_retentionLabel = nullptr;
    QLineEdit *m_maxInterval = nullptr;
    QuizStepper *m_dailyNew = nullptr;
    QComboBox *m_ratingButtons = nullptr;
    QuizStepper *m_leechThreshold = nullptr;
    QCheckBox *m_autoSuspend = nullptr;
};

} // namespace vesk
