/*
 * Builds the quiz-card settings page and the number stepper it uses, and keeps the controls in
 * step with the preferences store. An edit is written to the store at once; the store's change
 * signal then leads to refresh, which reads the settings again and sets the controls. Since
 * setting a control from code can look like an edit, m_refreshing is raised while refresh runs,
 * and the slider and check box handlers store nothing meanwhile. build has to run before the first
 * refresh, because it creates the controls that refresh fills.
 */
#include "quiz/views/QuizCardSettingsView.h"

#include "ui/VeskStyle.h"
#include "library/support/Preferences.h"
#include "quiz/QuizSettings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QScrollArea>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// In the form's own font, as its controls have it; `size` only for the caption.
QLabel *settingsLabel(const QString &text, QWidget *parent, qreal size = 0, QFont::Weight weight = QFont::Normal)
{
    auto *label = new QLabel(text, parent);
    // QLabel would otherwise detect markup by itself and render such a text as rich text.
    label->setTextFormat(Qt::PlainText);
    QFont font = QApplication::font();
    if (size > 0)
        font.setPointSizeF(size);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

void tint(QLabel *label, const QColor &color)
{
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    label->setForegroundRole(QPalette::WindowText); // not the scroll area's Text
}

// The system faces draw digits at one width already; Qt 6.4 has no switch
// for tabular figures.
QFont monospacedDigits(QFont font) { return font; }

// One rounded group of a grouped form, rows divided by hairlines.
class FormGroup final : public QWidget
{
public:
    explicit FormGroup(QWidget *parent) : QWidget(parent)
    {
        m_rows = new QVBoxLayout(this);
        m_rows->setContentsMargins(14, 4, 14, 4);
        m_rows->setSpacing(0);
    }

    // The title goes left and the control right, with the stretch between them; without a title
    // the control takes the whole width. The control may come without a parent: the row adopts it,
    // so it is deleted along with the group.
    void addRow(const QString &title, QWidget *control)
    {
        auto *row = new QWidget(this);
        row->setMinimumHeight(40);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 6, 0, 6);
        if (!title.isEmpty()) {
            layout->addWidget(settingsLabel(title, row));
            layout->addStretch(1);
        }
        control->setParent(row);
        layout->addWidget(control, title.isEmpty() ? 1 : 0);
        // The count before the insert is the new row's own layout index. The first row gets no
        // entry, and three rows leave 1 and 2.
        if (m_rows->count() > 0)
            m_dividers.append(m_rows->count());
        m_rows->addWidget(row);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Judged anew at each paint from the window colour's lightness (0 to 255), so a changed
        // palette shows with the next repaint.
        const bool dark = palette().color(QPalette::Window).lightness() < 128;
        p.setPen(QPen(style::primary(0.08), 1));
        p.setBrush(dark ? style::primary(0.04) : QColor(Qt::white));
        // The inset of half a pixel keeps the 1-wide outline inside the widget; on the bare rect
        // its outer half would be clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        p.setPen(QPen(style::primary(0.07), 1));
        for (int index : m_dividers) {
            if (QLayoutItem *item = m_rows->itemAt(index); item && item->widget()) {
                // The position is read from the laid-out row, so the hairline follows when a row
                // above it grows taller.
                const int y = item->widget()->geometry().top();
                p.drawLine(QPointF(14, y + 0.5), QPointF(width() - 14, y + 0.5));
            }
        }
    }

private:
    QVBoxLayout *m_rows;
    // Layout indexes of the rows with a hairline above them. They stay valid because rows are only
    // appended and m_rows holds nothing else.
    QList<int> m_dividers;
};

} // namespace

// --- stepper

QuizStepper::QuizStepper(int minimum, int maximum, QString suffix, QWidget *parent)
    : QWidget(parent), m_minimum(minimum), m_maximum(maximum), m_suffix(std::move(suffix))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_label = settingsLabel(QString(), this);
    m_label->setFont(monospacedDigits(m_label->font()));
    m_label->setObjectName(QStringLiteral("stepperValue"));
    row->addWidget(m_label);
    m_down = new QToolButton(this);
    m_down->setText(QStringLiteral("−"));
    m_down->setObjectName(QStringLiteral("stepDown"));
    m_up = new QToolButton(this);
    m_up->setText(QStringLiteral("+"));
    m_up->setObjectName(QStringLiteral("stepUp"));
    for (QToolButton *b : {m_down, m_up}) {
        // A held button repeats its click, and each repeat is a full step with its own
        // valueEdited, until refresh disables the button at the limit.
        b->setAutoRepeat(true);
        b->setFixedSize(22, 22);
        row->addWidget(b);
    }
    connect(m_down, &QToolButton::clicked, this, &QuizStepper::stepDown);
    connect(m_up, &QToolButton::clicked, this, &QuizStepper::stepUp);
    // The value is 0 until setValue is called, so the label has a text from the start.
    refresh();
}

// Neither clamps nor signals, so filling the stepper from the store cannot write a corrected
// number back.
void QuizStepper::setValue(qint64 value)
{
    m_value = value;
    refresh();
}

void QuizStepper::stepUp() { step(1); }
void QuizStepper::stepDown() { step(-1); }

// Clamps after adding, so one step brings an outside value back to the nearest limit: with 1 to
// 200, a 500 stepped down gives 499, is clamped to 200, and 200 is announced. At a limit the
// result equals the old value and nothing is emitted.
void QuizStepper::step(int delta)
{
    const qint64 next = std::clamp<qint64>(m_value + delta, m_minimum, m_maximum);
    if (next == m_value)
        return;
    m_value = next;
    refresh();
    emit valueEdited(m_value);
}

// For a value outside the range only the button leading back is enabled: with 1 to 200, a 0 can
// only go up and a 500 only down.
void QuizStepper::refresh()
{
    m_label->setText(QString::number(m_value) + m_suffix);
    m_down->setEnabled(m_value > m_minimum);
    m_up->setEnabled(m_value < m_maximum);
}

// --- page

QuizCardSettingsView::QuizCardSettingsView(QWidget *parent) : QuizCardSettingsView(Preferences::shared(), parent) {}

// The store is kept by reference and must outlive the page.
QuizCardSettingsView::QuizCardSettingsView(Preferences &preferences, QWidget *parent)
    : QWidget(parent), m_preferences(preferences)
{
    setObjectName(QStringLiteral("quizCardSettings"));
    build();
    // One listener covers all keys with the prefix, whoever changed them. The percent label
    // depends on it too: the slider's handler only stores, and the label gets its new text in
    // refresh.
    connect(&m_preferences, &Preferences::changed, this, [this](const QString &key) {
        if (key.startsWith(QLatin1String("quizCard_")))
            refresh();
    });
    refresh();
}

// Fractions of a percent are dropped: 0.908 gives 90.8 and reads 90%. For a negative number the
// tolerance is subtracted, so it points away from zero there as well.
QString QuizCardSettingsView::percentText(double retention)
{
    // A hair of tolerance so 0.29 reads 29%, not 28%.
    const double percent = std::trunc(retention * 100 + (retention >= 0 ? 1e-9 : -1e-9));
    return QString::number(qint64(percent)) + QLatin1Char('%');
}

double QuizCardSettingsView::storedRetention() const
{
    // An infinite or not-a-number value gives way to the default, because refresh and percentText
    // convert the result to an integer.
    const double value = m_preferences.doubleValue(QuizSettings::targetRetentionKey, QuizSettings::defaultTargetRetention);
    return std::isfinite(value) ? value : QuizSettings::defaultTargetRetention;
}

qint64 QuizCardSettingsView::storedInteger(const QString &key, qint64 fallback) const
{
    return m_preferences.intValue(key, fallback);
}

bool QuizCardSettingsView::storedBool(const QString &key, bool fallback) const
{
    return m_preferences.boolValue(key, fallback);
}

// Creates and connects the controls without reading any stored value; that is left to refresh.
void QuizCardSettingsView::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto *page = new QWidget;
    // The scroll area takes ownership of the page, which was created without a parent.
    scroll->setWidget(page);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(6);

    auto section = [&](const QString &title) {
        if (!title.isEmpty()) {
            QLabel *header = settingsLabel(title, page, 0, QFont::DemiBold);
            tint(header, style::secondaryText());
            // The count is taken before the header is added: 0 for the first section, which gets
            // no space above, and 12 pixels for the later ones.
            header->setContentsMargins(4, column->count() ? 12 : 0, 0, 2);
            column->addWidget(header);
        }
        auto *group = new FormGroup(page);
        column->addWidget(group);
        return group;
    };

    // Scheduling (FSRS)
    FormGroup *scheduling = section(QStringLiteral("Scheduling (FSRS)"));
    auto *retention = new QWidget;
    auto *retentionRow = new QHBoxLayout(retention);
    retentionRow->setContentsMargins(0, 0, 0, 0);
    m_retention = new QSlider(Qt::Horizontal, retention);
    m_retention->setObjectName(QStringLiteral("targetRetention"));
    // Has to come before the connect below: a new slider stands at 0, so setting the range moves
    // it to 70 and emits valueChanged, which would store 0.7 over the user's setting.
    m_retention->setRange(retentionMinimum, retentionMaximum);
    m_retention->setSingleStep(1);
    m_retention->setPageStep(1);
    m_retention->setMinimumWidth(180);
    m_retentionLabel = settingsLabel(QString(), retention);
    m_retentionLabel->setFont(monospacedDigits(m_retentionLabel->font()));
    tint(m_retentionLabel, style::secondaryText());
    // A fixed width keeps the slider from shifting as the number of digits changes.
    m_retentionLabel->setFixedWidth(40);
    m_retentionLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    retentionRow->addWidget(m_retention);
    retentionRow->addWidget(m_retentionLabel);
    scheduling->addRow(QStringLiteral("Target Retention"), retention);
    // valueChanged also fires when refresh moves the slider. Without the guard a stored 0.5, for
    // which the slider stands at 70, would be overwritten with 0.7. A user's 85 is stored as 0.85.
    connect(m_retention, &QSlider::valueChanged, this, [this](int value) {
        if (m_refreshing)
            return;
        m_preferences.setValue(QuizSettings::targetRetentionKey, value / 100.0);
    });

    auto *interval = new QWidget;
    auto *intervalRow = new QHBoxLayout(interval);
    intervalRow->setContentsMargins(0, 0, 0, 0);
    m_maxInterval = new QLineEdit(interval);
    m_maxInterval->setObjectName(QStringLiteral("maxInterval"));
    m_maxInterval->setPlaceholderText(QStringLiteral("Days"));
    m_maxInterval->setAccessibleName(QStringLiteral("Days"));
    m_maxInterval->setFixedWidth(80);
    m_maxInterval->setAlignment(Qt::AlignRight);
    QLabel *days = settingsLabel(QStringLiteral("days"), interval);
    tint(days, style::secondaryText());
    intervalRow->addWidget(m_maxInterval);
    intervalRow->addWidget(days);
    scheduling->addRow(QStringLiteral("Maximum Interval"), interval);
    // textEdited fires for the user's typing but not for setText, so refresh needs no guard here.
    connect(m_maxInterval, &QLineEdit::textEdited, this, &QuizCardSettingsView::storeMaxInterval);
    // Leaving the field shows the stored number in the locale's form again.
    connect(m_maxInterval, &QLineEdit::editingFinished, this, &QuizCardSettingsView::refresh);

    m_dailyNew = new QuizStepper(1, 200, QString());
    m_dailyNew->setObjectName(QStringLiteral("dailyNewLimit"));
    scheduling->addRow(QStringLiteral("Daily New Cards"), m_dailyNew);
    // No guard needed: the stepper emits valueEdited from a step only, not from setValue.
    connect(m_dailyNew, &QuizStepper::valueEdited, this,
            [this](qint64 v) { m_preferences.setValue(QuizSettings::dailyNewLimitKey, v); });

    // Review
    FormGroup *review = section(QStringLiteral("Review"));
    m_ratingButtons = new QComboBox;
    m_ratingButtons->setObjectName(QStringLiteral("ratingButtonCount"));
    m_ratingButtons->addItem(QStringLiteral("2 (Forget / Remember)"), 2);
    m_ratingButtons->addItem(QStringLiteral("4 (Again / Hard / Good / Easy)"), 4);
    review->addRow(QStringLiteral("Rating Buttons"), m_ratingButtons);
    // activated fires on a user's choice only, not when refresh sets the index, so this handler
    // works without the guard.
    connect(m_ratingButtons, &QComboBox::activated, this, [this](int index) {
        m_preferences.setValue(QuizSettings::ratingButtonCountKey, m_ratingButtons->itemData(index).toLongLong());
    });

    // Leech Detection
    FormGroup *leech = section(QStringLiteral("Leech Detection"));
    m_leechThreshold = new QuizStepper(3, 20, QStringLiteral(" lapses"));
    m_leechThreshold->setObjectName(QStringLiteral("leechThreshold"));
    leech->addRow(QStringLiteral("Leech Threshold"), m_leechThreshold);
    connect(m_leechThreshold, &QuizStepper::valueEdited, this,
            [this](qint64 v) { m_preferences.setValue(QuizSettings::leechThresholdKey, v); });
    m_autoSuspend = new QCheckBox;
    m_autoSuspend->setObjectName(QStringLiteral("autoSuspendLeech"));
    m_autoSuspend->setAccessibleName(QStringLiteral("Auto-Suspend Leeches"));
    leech->addRow(QStringLiteral("Auto-Suspend Leeches"), m_autoSuspend);
    // toggled fires for setChecked as well, hence the guard.
    connect(m_autoSuspend, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_refreshing)
            m_preferences.setValue(QuizSettings::autoSuspendLeechKey, on);
    });

    column->addSpacing(12);
    // One point smaller than the application font, but at least 8. A font sized in pixels reports
    // -1 points, and the lower limit covers that case too.
    QLabel *caption = settingsLabel(
        QStringLiteral("FSRS (Free Spaced Repetition Scheduler) optimizes review intervals based on your performance. "
                       "Higher retention means more frequent reviews."),
        page, std::max(8.0, QApplication::font().pointSizeF() - 1));
    caption->setObjectName(QStringLiteral("fsrsCaption"));
    caption->setWordWrap(true);
    caption->setContentsMargins(4, 0, 4, 0);
    tint(caption, style::tertiaryText());
    column->addWidget(caption);
    column->addStretch(1);
}

// Runs on each keystroke, so typing 365 stores 3, then 36, then 365. Text that is no whole number
// in the current locale, an empty field included, stores nothing; the last good number stays and
// returns to the field when it is left.
void QuizCardSettingsView::storeMaxInterval(const QString &text)
{
    bool ok = false;
    const qint64 days = QLocale().toLongLong(text.trimmed(), &ok);
    if (ok)
        m_preferences.setValue(QuizSettings::maxIntervalKey, days);
}

void QuizCardSettingsView::refresh()
{
    m_refreshing = true;
    const double retention = storedRetention();
    // The slider is rounded and held to its range while the label shows the stored value itself:
    // 0.5 puts the slider at 70 next to a label of 50%.
    m_retention->setValue(std::clamp(int(std::lround(retention * 100)), retentionMinimum, retentionMaximum));
    m_retentionLabel->setText(percentText(retention));

    const qint64 maxInterval = storedInteger(QuizSettings::maxIntervalKey, QuizSettings::defaultMaxInterval);
    bool ok = false;
    // Parsed by the same locale rules as in storeMaxInterval, so in an English locale 1000 and
    // 1,000 both match a stored 1000. Replacing the text during typing would send the cursor to
    // the end.
    const qint64 typed = QLocale().toLongLong(m_maxInterval->text().trimmed(), &ok);
    // While the user types, a text that already says the stored number stays.
    if (!(m_maxInterval->hasFocus() && ok && typed == maxInterval))
        m_maxInterval->setText(QLocale().toString(maxInterval));

    m_dailyNew->setValue(storedInteger(QuizSettings::dailyNewLimitKey, QuizSettings::defaultDailyNewLimit));
    const qint64 buttons = storedInteger(QuizSettings::ratingButtonCountKey, QuizSettings::defaultRatingButtonCount);
    // The clamp comes before the narrowing to int, so a huge number cannot wrap round to 2 or 4. A
    // count without an entry, such as 3, gives index -1 and leaves the box with no selection.
    m_ratingButtons->setCurrentIndex(m_ratingButtons->findData(int(std::clamp<qint64>(buttons, -1, 1000))));
    m_leechThreshold->setValue(storedInteger(QuizSettings::leechThresholdKey, QuizSettings::defaultLeechThreshold));
    m_autoSuspend->setChecked(storedBool(QuizSettings::autoSuspendLeechKey, QuizSettings::defaultAutoSuspendLeech));
    // Must be reached on every path: while the flag is up, the slider and the check box store
    // nothing.
    m_refreshing = false;
}

} // namespace vesk
