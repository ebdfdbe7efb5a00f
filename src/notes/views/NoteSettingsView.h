#pragma once

// The settings page of the notes extension: the typography and mode every
// Markdown editor and preview share. Each control writes its key as soon as
// its value changes (a slider while it moves, a picker when an entry is
// chosen) and only then; opening the page writes nothing. The page keeps
// its own copy of the values from when it was made, except the custom-font
// toggle and the global font row, which follow the store live.
//
// The font lists and stored values are the shared ones of every platform;
// a family that is not installed here is shown in the system font instead
// (see NoteEditorView::editorFont). Main thread.

#include <QList>
#include <QPair>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QSlider;

namespace vesk {

class Preferences;

class NoteSettingsView final : public QWidget
{
    Q_OBJECT
public:
    using Option = QPair<QString, QString>; // label, stored value

    explicit NoteSettingsView(QWidget *parent = nullptr);
    explicit NoteSettingsView(Preferences &preferences, QWidget *parent = nullptr);

    [[nodiscard]] static const QList<Option> &fontOptions();
    [[nodiscard]] static const QList<Option> &codeFontOptions();
    [[nodiscard]] static const QList<Option> &modeOptions();
    [[nodiscard]] static const QList<Option> &accentPresets();

    // "Serif, 14 pt" and the like.
    [[nodiscard]] static QString globalFontText(const QString &family, double size);

    [[nodiscard]] QComboBox *modePicker() const { return m_mode; }
    [[nodiscard]] QCheckBox *customFontToggle() const { return m_overridden; }
    [[nodiscard]] QComboBox *bodyFontPicker() const { return m_bodyFont; }
    [[nodiscard]] QSlider *fontSizeSlider() const { return m_fontSize; }
    [[nodiscard]] QLabel *fontSizeLabel() const { return m_fontSizeLabel; }
    [[nodiscard]] QLabel *globalFontLabel() const { return m_globalFont; }
    [[nodiscard]] QComboBox *codeFontPicker() const { return m_codeFont; }
    [[nodiscard]] QSlider *lineHeightSlider() const { return m_lineHeight; }
    [[nodiscard]] QLabel *lineHeightLabel() const { return m_lineHeightLabel; }
    [[nodiscard]] QSlider *lineSpacingSlider() const { return m_lineSpacing; }
    [[nodiscard]] QLabel *lineSpacingLabel() const { return m_lineSpacingLabel; }
    [[nodiscard]] QSlider *letterSpacingSlider() const { return m_letterSpacing; }
    [[nodiscard]] QLabel *letterSpacingLabel() const { return m_letterSpacingLabel; }
    [[nodiscard]] QLineEdit *hexField() const { return m_hex; }
    [[nodiscard]] QCheckBox *renderMathToggle() const { return m_renderMath; }
    [[nodiscard]] const QString &accentColorHex() const { return m_accentColorHex; }
    // The preset whose ring shows (exact text match), or -1.
    [[nodiscard]] int ringedPreset() const;
    // Whether the font rows of the custom font are shown (else the global row).
    [[nodiscard]] bool showsCustomFontRows() const;
    // A click on a preset swatch.
    void choosePreset(int index);
    // Return in the "Hex" field.
    void commitAccentHex();

private:
    void build();
    void refreshLive();
    void refreshAccent();

    Preferences &m_prefs;
    // The page's copy, taken once.
    QString m_editorMode;
    QString m_fontFamily;
    double m_fontSizeValue = 16;
    QString m_codeFontFamily;
    double m_lineHeightValue = 1.3;
    double m_lineSpacingValue = 3;
    double m_letterSpacingValue = 0.5;
    bool m_renderMathValue = true;
    QString m_accentColorHex;

    QFormLayout *m_typography = nullptr;
    QComboBox *m_mode = nullptr;
    QCheckBox *m_overridden = nullptr;
    QComboBox *m_bodyFont = nullptr;
    QSlider *m_fontSize = nullptr;
    QLabel *m_fontSizeLabel = nullptr;
    QLabel *m_globalFont = nullptr;
    QComboBox *m_codeFont = nullptr;
    QSlider *m_lineHeight = nullptr;
    QLabel *m_lineHeightLabel = nullptr;
    QSlider *m_lineSpacing = nullptr;
    QLabel *m_lineSpacingLabel = nullptr;
    QSlider *m_letterSpacing = nullptr;
    QLabel *m_letterSpacingLabel = nullptr;
    QList<QWidget *> m_swatches;
    QWidget *m_customSwatch = nullptr;
    QLineEdit *m_hex = nullptr;
    QCheckBox *m_renderMath = nullptr;
};

} // namespace vesk
