#include "pdftools/SecurityViewModel.h"

#include "platform/pdf/PDFDocument.h"

namespace vesk {

SecurityViewModel::SecurityViewModel(DocumentToolHost *parent) : QObject(parent), m_parent(parent) {}

std::shared_ptr<pdf::PDFDocument> SecurityViewModel::pdfDocument() const
{
    return m_parent ? m_parent->toolPDFDocument() : nullptr;
}

void SecurityViewModel::setSettings(const SecuritySettings &settings)
{
    if (settings == m_settings)
        return;
    m_settings = settings;
    emit settingsChanged();
}

} // namespace vesk
