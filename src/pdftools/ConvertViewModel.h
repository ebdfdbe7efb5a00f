#pragma once

// The conversion state of a document tab: fields only. Nothing makes or
// reads one yet; the type keeps its place for the tools that will.
// Main thread.

#include "pdftools/DocumentToolHost.h"
#include "pdftools/PageRange.h"

#include <QObject>
#include <QPointer>

namespace vesk {

class ConvertViewModel final : public QObject
{
    Q_OBJECT
public:
    // Lower-case raw values, unlike the export sheet's labels.
    enum class ExportImageFormat { png, jpeg, tiff };

    explicit ConvertViewModel(DocumentToolHost *parent = nullptr) : QObject(parent), m_parent(parent) {}

    [[nodiscard]] DocumentToolHost *parentModel() const { return m_parent.data(); }

    bool isExporting = false;
    bool isImporting = false;
    double exportProgress = 0;
    ExportImageFormat exportFormat = ExportImageFormat::png;
    double exportDPI = 150;
    PageRange exportPageRange;

private:
    QPointer<DocumentToolHost> m_parent;
};

[[nodiscard]] QString toRawValue(ConvertViewModel::ExportImageFormat format);
template<>
[[nodiscard]] std::optional<ConvertViewModel::ExportImageFormat>
fromRawValue<ConvertViewModel::ExportImageFormat>(const QString &raw);
template<> [[nodiscard]] QList<ConvertViewModel::ExportImageFormat> allCases<ConvertViewModel::ExportImageFormat>();

} // namespace vesk
