/*
 * Edits one ImageExportSettings value through a DPI picker, an image format picker and a JPEG
 * quality slider. A user's choice goes through change(), which stores it, redraws the controls and
 * emits settingsChanged; setSettings() stores and redraws without a signal. refresh() is the one
 * place that writes settings into the controls, and it keeps the slider from reporting that as an
 * edit.
 */
#include "pdftools/views/ImageExportOptionsView.h"

#include "ui/SymbolMap.h"
#include "ui/controls/Symbols.h"
#include "pdftools/views/SegmentedPicker.h"
#include "pdftools/views/ToolSheetStyle.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace vesk {

namespace {

// The slider counts steps of 0.05 from 0.1: 0 is 10%, 18 is 100%.
constexpr int kQualitySteps = 18;
// Rounds to the nearest step and clamps: 0.8 gives 0.7 / 0.05 = 14, and 0.05 would give -1 and
// becomes 0.
int sliderPosition(double quality) { return std::clamp(int(std::lround((quality - 0.1) / 0.05)), 0, kQualitySteps); }
// Rounding to two decimals removes binary residue: position 4 adds up to 0.30000000000000004 and
// is returned as 0.3.
double qualityAt(int position) { return std::round((0.1 + position * 0.05) * 100) / 100; }

// One label for each option in the same order, so a segment index can be looked up in the option
// list.
QStringList dpiLabels(const QList<int> &options)
{
    QStringList labels;
    for (int dpi : options)
        labels << QString::number(dpi) + QStringLiteral(" DPI");
    return labels;
}

QStringList formatLabels()
{
    QStringList labels;
    for (PageImageFormat f : allCases<PageImageFormat>())
        labels << toRawValue(f);
    return labels;
}

// The layout has no parent yet; the caller's addLayout() takes ownership of it.
QVBoxLayout *group(QWidget *parent)
{
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    column->setContentsMargins(0, 0, 0, 0);
    (void)parent;
    return column;
}

} // namespace

// The labels are built from m_dpiOptions because the parameter has been moved from by then. The
// member must therefore be declared before m_dpiPicker.
ImageExportOptionsView::ImageExportOptionsView(const ImageExportSettings &settings, QList<int> dpiOptions,
                                               QWidget *parent)
    : QWidget(parent), m_settings(settings), m_dpiOptions(std::move(dpiOptions)),
      m_dpiPicker(new SegmentedPicker(QStringLiteral("DPI:"), dpiLabels(m_dpiOptions), this)),
      m_formatPicker(new SegmentedPicker(QStringLiteral("Format:"), formatLabels(), this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    QVBoxLayout *resolution = group(this);
    resolution->addWidget(tool_style::label(QStringLiteral("Resolution (DPI)"), tool_style::caption(QFont::Medium),
                                            style::primaryText(), this));
    resolution->addWidget(m_dpiPicker);
    m_description = tool_style::label(QString(), tool_style::caption2(), style::secondaryText(), this);
    resolution->addWidget(m_description);
    column->addLayout(resolution);

    QVBoxLayout *format = group(this);
    format->addWidget(tool_style::label(QStringLiteral("Image Format"), tool_style::caption(QFont::Medium),
                                        style::primaryText(), this));
    format->addWidget(m_formatPicker);
    column->addLayout(format);

    // A widget of its own, not a bare layout like the groups above, so that refresh() can hide
    // heading, slider and end labels together.
    m_qualityGroup = new QWidget(this);
    auto *quality = new QVBoxLayout(m_qualityGroup);
    quality->setContentsMargins(0, 0, 0, 0);
    quality->setSpacing(4);
    m_qualityHeading =
        tool_style::label(QString(), tool_style::caption(QFont::Medium), style::primaryText(), m_qualityGroup);
    quality->addWidget(m_qualityHeading);
    m_slider = new QSlider(Qt::Horizontal, m_qualityGroup);
    m_slider->setRange(0, kQualitySteps);
    m_slider->setSingleStep(1);
    // A page step moves the quality by 10 points, a single step by 5.
    m_slider->setPageStep(2);
    quality->addWidget(m_slider);
    auto *ends = new QHBoxLayout;
    ends->addWidget(tool_style::label(QStringLiteral("Smaller file"), tool_style::caption2(), style::secondaryText(),
                                      m_qualityGroup));
    ends->addStretch(1);
    ends->addWidget(tool_style::label(QStringLiteral("Better quality"), tool_style::caption2(),
                                      style::secondaryText(), m_qualityGroup));
    quality->addLayout(ends);
    column->addWidget(m_qualityGroup);

    auto *info = new QHBoxLayout;
    info->addStretch(1);
    auto *icon = new QLabel(this);
    icon->setPixmap(symbols::pixmap(namedSymbol(u"info.circle"), style::secondaryText(), 11, devicePixelRatioF()));
    info->addWidget(icon);
    info->addWidget(tool_style::label(QStringLiteral("Higher DPI produces larger files but better quality."),
                                      tool_style::caption2(), style::secondaryText(), this));
    info->addStretch(1);
    column->addLayout(info);

    connect(m_dpiPicker, &SegmentedPicker::chosen, this, [this](int index) {
        // The edit is made on a copy: change() compares with m_settings and would see no
        // difference if that were altered first.
        ImageExportSettings s = m_settings;
        // An index outside the options leaves the resolution as it was.
        s.dpi = m_dpiOptions.value(index, s.dpi);
        change(s);
    });
    connect(m_formatPicker, &SegmentedPicker::chosen, this, [this](int index) {
        ImageExportSettings s = m_settings;
        s.format = allCases<PageImageFormat>().value(index, s.format);
        change(s);
    });
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        // A quality between two steps survives this way: 0.83 is shown at position 15, and a
        // report of 15 does not turn it into 0.85.
        if (sliderPosition(m_settings.jpegQuality) == position)
            return; // showing a value, not a change
        ImageExportSettings s = m_settings;
        s.jpegQuality = qualityAt(position);
        change(s);
    });
    refresh();
}

// Resolutions other than these five get an empty text, which clears the line under the picker.
QString ImageExportOptionsView::qualityDescription(int dpi)
{
    switch (dpi) {
    case 72: return QStringLiteral("Screen quality - smallest files");
    case 150: return QStringLiteral("Good quality for most uses");
    case 225: return QStringLiteral("High quality");
    case 300: return QStringLiteral("Print quality");
    case 600: return QStringLiteral("Very high quality - large files");
    default: return QString();
    }
}

// Shows the stored quality, not the slider's step: 0.88 reads 88% while the slider stands at
// position 16, which is 90%.
QString ImageExportOptionsView::jpegQualityHeading(double quality)
{
    // The whole part, as the design has it; a hair of slack keeps 0.29 x 100
    // (28.999...) at 29.
    const int percent = int(std::floor(quality * 100 + 1e-9));
    return QStringLiteral("JPEG Quality: ") + QString::number(percent) + QLatin1Char('%');
}

// Silent by design of the flow: the caller already knows the value, so no settingsChanged is sent.
void ImageExportOptionsView::setSettings(const ImageExportSettings &settings)
{
    m_settings = settings;
    refresh();
}

void ImageExportOptionsView::change(const ImageExportSettings &settings)
{
    // Choosing the value already set ends here, without a redraw or a signal.
    if (settings == m_settings)
        return;
    m_settings = settings;
    // Redrawn before the signal, so a listener that measures or reads this view finds it up to
    // date.
    refresh();
    emit settingsChanged(m_settings);
}

void ImageExportOptionsView::refresh()
{
    // A resolution outside the options, such as 200 with the presets 72 to 600, gives -1 and takes
    // the second branch.
    const int dpiIndex = int(m_dpiOptions.indexOf(m_settings.dpi));
    if (dpiIndex >= 0) {
        m_dpiPicker->setCurrentIndex(dpiIndex);
    } else if (QAbstractButton *checked = m_dpiPicker->segment(m_dpiPicker->currentIndex())) {
        // No preset matches: no segment is chosen.
        auto *group = checked->group();
        // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for
        // that one call and restored right after; otherwise several segments could stay checked
        // later.
        if (group)
            group->setExclusive(false);
        checked->setChecked(false);
        if (group)
            group->setExclusive(true);
    }
    m_description->setText(qualityDescription(m_settings.dpi));
    m_formatPicker->setCurrentIndex(int(allCases<PageImageFormat>().indexOf(m_settings.format)));
    // The quality stays in the settings while hidden and is shown again when JPEG is chosen.
    m_qualityGroup->setVisible(m_settings.format == PageImageFormat::jpeg);
    m_qualityHeading->setText(jpegQualityHeading(m_settings.jpegQuality));
    // Blocks valueChanged until the end of the function, so placing the slider does not re-enter
    // change().
    const QSignalBlocker block(m_slider);
    m_slider->setValue(sliderPosition(m_settings.jpegQuality));
}

} // namespace vesk
