/*
 * Builds the settings form for the note editor and writes the user's choices to the preferences
 * store. Values are read once at construction into members that fill the controls; after that, a
 * change updates the member and the store together. The accent field is the exception: typing
 * changes only the page, and Return stores it. While the page is open, it follows outside changes
 * only to the font override and the global font, through refreshLive(). build() has to run before
 * either refresh method, since both work on widgets it creates.
 */
#include "notes/views/NoteSettingsView.h"

#include "ui/HexColor.h"
#include "ui/VeskStyle.h"
#include "library/support/Preferences.h"
#include "settings/views/SettingsForm.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

namespace vesk {

namespace {

// A circle 20 by 20 in a colour, with a 2-point ring in the primary colour
// inside its edge while `ringed`.
class Swatch final : public QAbstractButton
{
public:
    explicit Swatch(QWidget *parent) : QAbstractButton(parent)
    {
        setFixedSize(20, 20);
        setCursor(Qt::PointingHandCursor);
    }
    void setColor(const QColor &color)
    {
        m_color = color;
        update();
    }
    void setRinged(bool ringed)
    {
        m_ringed = ringed;
        update();
    }
    [[nodiscard]] bool ringed() const { return m_ringed; }
    [[nodiscard]] QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawEllipse(QRectF(rect()));
        if (m_ringed) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(style::primaryText(), 2));
            // The 2-point pen is centred on its path, so the path is inset by 1 to keep the whole
            // ring within the 20 by 20 widget.
            p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
    }

private:
    QColor m_color;
    bool m_ringed = false;
};

// A slider of whole steps over [minimum, maximum] in steps of `step`.
struct SteppedSlider
{
    double minimum;
    double step;
    // The highest position, not the number of positions: a minimum of 13, a step of 1 and 11 steps
    // give 12 positions, 13 to 24.
    int steps;
    // Rounds to the nearest step, since the division can land just off a whole number: 1.3 over a
    // minimum of 1.0 in steps of 0.05 is position 6. Values outside the range stop at its ends, so
    // a font size of 30 gives 11.
    [[nodiscard]] int position(double value) const
    {
        return std::clamp(int(std::lround((value - minimum) / step)), 0, steps);
    }
    [[nodiscard]] double value(int position) const { return minimum + position * step; }
};

// Font size runs from 13 to 24, line height from 1.0 to 1.8, line spacing from 0 to 8 and letter
// spacing from 0 to 1.
const SteppedSlider kFontSize{13, 1, 11};
const SteppedSlider kLineHeight{1.0, 0.05, 16};
const SteppedSlider kLineSpacing{0, 0.5, 16};
const SteppedSlider kLetterSpacing{0, 0.1, 10};

// Shows each option's label and carries its stored text as item data. A stored value that is not
// among the options leaves the box blank, and the preference stays as it is until the user picks
// something.
QComboBox *picker(const QList<NoteSettingsView::Option> &options, const QString &value, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    for (const auto &[label, stored] : options)
        box->addItem(label, stored);
    box->setCurrentIndex(box->findData(value)); // -1 selects nothing
    return box;
}

} // namespace

// Pairs of shown label and stored family name. The second text is what the preferences hold, so
// changing one leaves values already saved without a match in the picker.
const QList<NoteSettingsView::Option> &NoteSettingsView::fontOptions()
{
    static const QList<Option> options{
        {QStringLiteral("TsangerJinKai (used when installed)"), QStringLiteral("TsangerJinKai02-W04")},
        {QStringLiteral("System (Sans-serif)"), QStringLiteral(".AppleSystemUIFont")},
        {QStringLiteral("PingFang SC"), QStringLiteral("PingFang SC")},
        {QStringLiteral("LXGW WenKai"), QStringLiteral("LXGW WenKai")},
        {QStringLiteral("Songti SC (Serif)"), QStringLiteral("Songti SC")},
        {QStringLiteral("Kaiti SC (Kai)"), QStringLiteral("STKaiti")},
        {QStringLiteral("Georgia (Serif)"), QStringLiteral("Georgia")},
        {QStringLiteral("Iowan Old Style (Serif)"), QStringLiteral("Iowan Old Style")},
        {QStringLiteral("Helvetica Neue"), QStringLiteral("Helvetica Neue")},
        {QStringLiteral("Palatino"), QStringLiteral("Palatino")},
    };
    return options;
}

const QList<NoteSettingsView::Option> &NoteSettingsView::codeFontOptions()
{
    static const QList<Option> options{
        {QStringLiteral("Iosevka"), QStringLiteral("Iosevka")},
        {QStringLiteral("Iosevka Fixed"), QStringLiteral("Iosevka Fixed")},
        {QStringLiteral("Menlo"), QStringLiteral("Menlo")},
        {QStringLiteral("Courier New"), QStringLiteral("Courier New")},
    };
    return options;
}

const QList<NoteSettingsView::Option> &NoteSettingsView::modeOptions()
{
    static const QList<Option> options{{QStringLiteral("Edit"), QStringLiteral("edit")},
                                       {QStringLiteral("Preview"), QStringLiteral("preview")}};
    return options;
}

// A preset's index here is also its swatch's index in m_swatches. The hex texts are compared
// exactly, letter case included.
const QList<NoteSettingsView::Option> &NoteSettingsView::accentPresets()
{
    static const QList<Option> presets{
        {QStringLiteral("Teal"), QStringLiteral("#0CA69A")},   {QStringLiteral("Blue"), QStringLiteral("#4A90D9")},
        {QStringLiteral("Purple"), QStringLiteral("#7B5DC2")}, {QStringLiteral("Rose"), QStringLiteral("#C95D8A")},
        {QStringLiteral("Orange"), QStringLiteral("#D4873A")}, {QStringLiteral("Green"), QStringLiteral("#5DAA68")},
    };
    return presets;
}

// "serif" with 14.0 gives "Serif, 14 pt"; a family other than the two tested, such as "system",
// reads as "System". Sizes are rounded to whole points.
QString NoteSettingsView::globalFontText(const QString &family, double size)
{
    QString name = QStringLiteral("System");
    if (family == QLatin1String("serif"))
        name = QStringLiteral("Serif");
    else if (family == QLatin1String("sans-serif"))
        name = QStringLiteral("Sans-serif");
    return name + QStringLiteral(", ") + QString::number(std::lround(size)) + QStringLiteral(" pt");
}

NoteSettingsView::NoteSettingsView(QWidget *parent) : NoteSettingsView(Preferences::shared(), parent) {}

NoteSettingsView::NoteSettingsView(Preferences &preferences, QWidget *parent) : QWidget(parent), m_prefs(preferences)
{
    setObjectName(QStringLiteral("noteSettings"));
    // These reads come before build(), which takes the controls' first values from the members.
    m_editorMode = m_prefs.stringValue(prefkeys::noteEditorMode, QStringLiteral("edit"));
    m_fontFamily = m_prefs.stringValue(prefkeys::noteEditorFontFamily, QStringLiteral(".AppleSystemUIFont"));
    m_fontSizeValue = m_prefs.doubleValue(prefkeys::noteEditorFontSize, 16.0);
    m_codeFontFamily = m_prefs.stringValue(prefkeys::noteEditorCodeFontFamily, QStringLiteral("Menlo"));
    m_lineHeightValue = m_prefs.doubleValue(prefkeys::noteEditorLineHeight, 1.3);
    m_lineSpacingValue = m_prefs.doubleValue(prefkeys::noteEditorLineSpacing, 3.0);
    m_letterSpacingValue = m_prefs.doubleValue(prefkeys::noteEditorLetterSpacing, 0.5);
    m_renderMathValue = m_prefs.boolValue(prefkeys::noteEditorRenderMath, true);
    m_accentColorHex = m_prefs.stringValue(prefkeys::noteEditorAccentColor, QStringLiteral("#0CA69A"));
    build();
    // The typography rows depend on these three keys. Other keys are ignored, so the page's own
    // writes to them do not come back as refreshes.
    connect(&m_prefs, &Preferences::changed, this, [this](const QString &key) {
        if (key == prefkeys::noteEditorFontOverridden || key == prefkeys::globalFontFamily || key == prefkeys::globalFontSize)
            refreshLive();
    });
    refreshLive();
    refreshAccent();
}

// Creates the four sections from top to bottom. Controls get their starting value before their
// signal is connected, or use a signal that only the user can raise, so opening the page writes
// nothing to the store.
void NoteSettingsView::build()
{
    QVBoxLayout *column = settings_form::makeColumn(this);
    QWidget *content = column->parentWidget();

    QFormLayout *editor = settings_form::addSection(column, tr("Editor"), QStringLiteral("noteSettingsEditor"));
    m_mode = picker(modeOptions(), m_editorMode, content);
    // activated fires only for a user's choice, so setting the index from code would store
    // nothing.
    connect(m_mode, &QComboBox::activated, this, [this](int index) {
        m_editorMode = m_mode->itemData(index).toString();
        m_prefs.setValue(prefkeys::noteEditorMode, m_editorMode);
    });
    editor->addRow(tr("Default Mode"), m_mode);

    m_typography = settings_form::addSection(column, tr("Typography"), QStringLiteral("noteSettingsTypography"));
    m_overridden = new QCheckBox(tr("Use custom font"), content);
    connect(m_overridden, &QCheckBox::toggled, this, [this](bool on) {
        // Writes only when the box differs from the store, so a toggle that merely mirrors the
        // stored value does not write it again.
        if (on != m_prefs.boolValue(prefkeys::noteEditorFontOverridden, false))
            m_prefs.setValue(prefkeys::noteEditorFontOverridden, on);
    });
    m_typography->addRow(m_overridden);

    m_bodyFont = picker(fontOptions(), m_fontFamily, content);
    connect(m_bodyFont, &QComboBox::activated, this, [this](int index) {
        m_fontFamily = m_bodyFont->itemData(index).toString();
        m_prefs.setValue(prefkeys::noteEditorFontFamily, m_fontFamily);
    });
    m_typography->addRow(tr("Body Font"), m_bodyFont);

    // A slider row: the slider, then its value in a 56-point frame.
    const auto sliderRow = [this, content](const QString &title, const SteppedSlider &steps, double value,
                                           QSlider *&slider, QLabel *&label, std::function<QString(double)> text,
                                           std::function<void(double)> store) {
        // The slider and label are handed back through reference parameters into the page's
        // members; `row` is what the form sees as the field.
        auto *row = new QWidget(content);
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        slider = new QSlider(Qt::Horizontal, row);
        slider->setRange(0, steps.steps);
        // Set before the connection below, so a stored value that is off a step or out of range is
        // not overwritten just by opening the page.
        slider->setValue(steps.position(value));
        label = settings_form::secondaryValue(text(value), row);
        // A fixed width keeps the slider from changing length as the digits change.
        label->setFixedWidth(56);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layout->addWidget(slider, 1);
        layout->addWidget(label);
        QLabel *shown = label;
        // Runs on each step of a drag, updating the label and the store together: for line height,
        // position 7 gives 1.0 + 7 * 0.05, shown as "1.35". The captures are copies because the
        // handler outlives this call.
        connect(slider, &QSlider::valueChanged, this, [steps, shown, text, store](int position) {
            const double v = steps.value(position);
            shown->setText(text(v));
            store(v);
        });
        m_typography->addRow(title, row);
    };
    // The whole-number text suits this slider's step of 1; the finer sliders below print one or
    // two decimals to match theirs.
    sliderRow(tr("Font Size"), kFontSize, m_fontSizeValue, m_fontSize, m_fontSizeLabel,
              [](double v) { return QString::number(std::lround(v)) + QStringLiteral(" px"); },
              [this](double v) {
                  m_fontSizeValue = v;
                  m_prefs.setValue(prefkeys::noteEditorFontSize, v);
              });
    // Starts empty; refreshLive() fills it and shows it only while the custom font is off.
    m_globalFont = settings_form::secondaryValue(QString(), content);
    m_globalFont->setObjectName(QStringLiteral("noteSettingsGlobalFont"));
    m_typography->addRow(tr("Using global font"), m_globalFont);

    m_codeFont = picker(codeFontOptions(), m_codeFontFamily, content);
    connect(m_codeFont, &QComboBox::activated, this, [this](int index) {
        m_codeFontFamily = m_codeFont->itemData(index).toString();
        m_prefs.setValue(prefkeys::noteEditorCodeFontFamily, m_codeFontFamily);
    });
    m_typography->addRow(tr("Code Font"), m_codeFont);
    sliderRow(tr("Line Height"), kLineHeight, m_lineHeightValue, m_lineHeight, m_lineHeightLabel,
              [](double v) { return QString::asprintf("%.2f", v); },
              [this](double v) {
                  m_lineHeightValue = v;
                  m_prefs.setValue(prefkeys::noteEditorLineHeight, v);
              });
    sliderRow(tr("Line Spacing"), kLineSpacing, m_lineSpacingValue, m_lineSpacing, m_lineSpacingLabel,
              [](double v) { return QString::asprintf("%.1f pt", v); },
              [this](double v) {
                  m_lineSpacingValue = v;
                  m_prefs.setValue(prefkeys::noteEditorLineSpacing, v);
              });
    sliderRow(tr("Letter Spacing"), kLetterSpacing, m_letterSpacingValue, m_letterSpacing, m_letterSpacingLabel,
              [](double v) { return QString::asprintf("%.1f", v); },
              [this](double v) {
                  m_letterSpacingValue = v;
                  m_prefs.setValue(prefkeys::noteEditorLetterSpacing, v);
              });

    QFormLayout *appearance = settings_form::addSection(column, tr("Appearance"), QStringLiteral("noteSettingsAppearance"));
    auto *accent = new QWidget(content);
    auto *accentColumn = new QVBoxLayout(accent);
    accentColumn->setContentsMargins(0, 0, 0, 0);
    accentColumn->setSpacing(8);
    auto *swatchRow = new QHBoxLayout;
    swatchRow->setSpacing(8);
    // Swatches are appended in preset order, and each click passes its own index, so the two lists
    // must stay parallel.
    for (int i = 0; i < accentPresets().size(); ++i) {
        auto *swatch = new Swatch(accent);
        swatch->setColor(colorFromHex(accentPresets().at(i).second));
        swatch->setToolTip(accentPresets().at(i).first);
        connect(swatch, &QAbstractButton::clicked, this, [this, i] { choosePreset(i); });
        swatchRow->addWidget(swatch);
        m_swatches.append(swatch);
    }
    swatchRow->addStretch(1);
    accentColumn->addLayout(swatchRow);
    auto *customRow = new QHBoxLayout;
    customRow->setSpacing(8);
    // Shows the colour of the text in the field beside it. It is not in m_swatches, so it never
    // gets a ring.
    m_customSwatch = new Swatch(accent);
    m_customSwatch->setObjectName(QStringLiteral("noteSettingsCustomSwatch"));
    m_hex = new QLineEdit(m_accentColorHex, accent);
    m_hex->setPlaceholderText(tr("Hex"));
    m_hex->setFixedWidth(90);
    // textEdited reports typing only, so setText() in choosePreset() and commitAccentHex() does
    // not re-enter this handler.
    connect(m_hex, &QLineEdit::textEdited, this, [this](const QString &text) {
        m_accentColorHex = text; // the page only, until Return
        refreshAccent();
    });
    connect(m_hex, &QLineEdit::returnPressed, this, &NoteSettingsView::commitAccentHex);
    customRow->addWidget(m_customSwatch);
    customRow->addWidget(m_hex);
    customRow->addStretch(1);
    accentColumn->addLayout(customRow);
    appearance->addRow(tr("Accent Color"), accent);

    QFormLayout *preview = settings_form::addSection(column, tr("Preview"), QStringLiteral("noteSettingsPreview"));
    m_renderMath = new QCheckBox(tr("Render math formulas (KaTeX)"), content);
    // Checked before connecting, so the initial state is not written back.
    m_renderMath->setChecked(m_renderMathValue);
    connect(m_renderMath, &QCheckBox::toggled, this, [this](bool on) {
        m_renderMathValue = on;
        m_prefs.setValue(prefkeys::noteEditorRenderMath, on);
    });
    preview->addRow(m_renderMath);

    QLabel *closing = settings_form::caption(tr("Changes apply to newly opened notes."), content);
    QPalette p = closing->palette();
    p.setColor(QPalette::WindowText, style::tertiaryText());
    closing->setPalette(p);
    // Inserted before the column's last item instead of being appended after it.
    column->insertWidget(column->count() - 1, closing);
}

// Brings the override box and the rows that depend on it in line with the store. The body font and
// size rows and the global font row exclude each other: one group shows while the other is hidden.
void NoteSettingsView::refreshLive()
{
    const bool overridden = m_prefs.boolValue(prefkeys::noteEditorFontOverridden, false);
    {
        // Keeps setChecked() from emitting toggled, so a change that came from the store does not
        // pass through the box's handler.
        const QSignalBlocker block(m_overridden);
        m_overridden->setChecked(overridden);
    }
    m_typography->setRowVisible(m_bodyFont, overridden);
    // The form knows this row by the wrapper widget made in sliderRow, not by the slider inside
    // it.
    m_typography->setRowVisible(m_fontSize->parentWidget(), overridden);
    m_typography->setRowVisible(m_globalFont, !overridden);
    // Updated even while hidden, so the text is current as soon as the row appears.
    m_globalFont->setText(globalFontText(m_prefs.stringValue(prefkeys::globalFontFamily, QStringLiteral("system")),
                                         m_prefs.doubleValue(prefkeys::globalFontSize, 14.0)));
}

// Answers from the store, the same source refreshLive() uses for row visibility, not from the
// check box.
bool NoteSettingsView::showsCustomFontRows() const { return m_prefs.boolValue(prefkeys::noteEditorFontOverridden, false); }

// Matches the hex text, not the colour: "#4A90D9" gives 1, while "#4a90d9" gives -1 and no preset
// is ringed.
int NoteSettingsView::ringedPreset() const
{
    for (int i = 0; i < accentPresets().size(); ++i)
        if (accentPresets().at(i).second == m_accentColorHex)
            return i;
    return -1;
}

// Rings at most one preset; with -1 no index matches and all rings are cleared. It runs after each
// change to m_accentColorHex, including every edit in the field.
void NoteSettingsView::refreshAccent()
{
    const int ringed = ringedPreset();
    // The cast relies on build() putting only Swatch objects in this list.
    for (int i = 0; i < m_swatches.size(); ++i)
        static_cast<Swatch *>(m_swatches.at(i))->setRinged(i == ringed);
    static_cast<Swatch *>(m_customSwatch)->setColor(colorFromHex(m_accentColorHex));
}

// Applies and stores a preset at once, without waiting for Return. An index outside the presets is
// ignored.
void NoteSettingsView::choosePreset(int index)
{
    if (index < 0 || index >= accentPresets().size())
        return;
    m_accentColorHex = accentPresets().at(index).second;
    m_hex->setText(m_accentColorHex);
    m_prefs.setValue(prefkeys::noteEditorAccentColor, m_accentColorHex);
    // Needed here because setText() above does not trigger the field's typing handler.
    refreshAccent();
}

// Takes the field's text with or without the leading "#": "5DAA68" becomes "#5DAA68", which is
// stored and rings the last preset.
void NoteSettingsView::commitAccentHex()
{
    QString hex = m_hex->text();
    if (!hex.startsWith(u'#'))
        hex.prepend(u'#');
    // Tested before anything is assigned, so the store keeps its previous colour when the text
    // does not parse.
    if (!optionalColorFromHex(hex))
        return; // the field keeps what was typed; nothing is stored
    m_accentColorHex = hex;
    // Shows the added "#", so the field reads exactly as the stored value.
    m_hex->setText(hex);
    m_prefs.setValue(prefkeys::noteEditorAccentColor, hex);
    refreshAccent();
}

} // namespace vesk
