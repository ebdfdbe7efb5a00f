#pragma once

// The export sheet's image settings: the resolution from presets with a
// description of each, the image format and, for JPEG only, the quality
// (10% to 100% in steps of 5). It owns no data: it shows the values it is
// given and reports each change the user makes. Main thread.

#include "pdftools/PageExport.h"

#include <QList>
#include <QWidget>

class QLabel;
class QSlider;

namespace vesk {

class SegmentedPicker;

class ImageExportOptionsView final : public QWidget
{
    Q_OBJECT
public:
    ImageExportOptionsView(const ImageExportSettings &settings, QList<int> dpiOptions, QWidget *parent = nullptr);

    [[nodiscard]] const ImageExportSettings &settings() const { return m_settings; }
    // Shows other values (the sheet's) without reporting them.
    void setSettings(const ImageExportSettings &settings);
    [[nodiscard]] const QList<int> &dpiOptions() const { return m_dpiOptions; }

    // The description of a resolution; empty for one that is no preset.
    [[nodiscard]] static QString qualityDescription(int dpi);
    // "JPEG Quality: 85%": the whole part of quality x 100.
    [[nodiscard]] static QString jpegQualityHeading(double quality);

    [[nodiscard]] SegmentedPicker *dpiPicker() const { return m_dpiPicker; }
    [[nodiscard]] SegmentedPicker *formatPicker() const { return m_formatPicker; }
    [[nodiscard]] QLabel *descriptionLabel() const { return m_description; }
    [[nodiscard]] QWidget *qualityGroup() const { return m_qualityGroup; }
    [[nodiscard]] QLabel *qualityHeading() const { return m_qualityHeading; }
    [[nodiscard]] QSlider *qualitySlider() const { return m_slider; }

signals:
    void settingsChanged(const vesk::ImageExportSettings &settings);

private:
    void refresh();
    void change(const ImageExportSettings &settings);

    ImageExportSettings m_settings;
    QList<int> m_dpiOptions;
    SegmentedPicker *m_dpiPicker;
    SegmentedPicker *m_formatPicker;
    QLabel *m_description;
    QWidget *m_qualityGroup;
    QLabel *m_qualityHeading;
    QSlider *m_slider;
};

} // namespace vesk
