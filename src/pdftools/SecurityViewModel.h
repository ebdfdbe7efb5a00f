#pragma once

// Document security and redaction of one PDF tab. The tab's model makes it
// on first use (as its QObject child) and keeps it; it holds the tab back
// weakly. The document class reads settings() on every save.
//
// Every setter stores an equal value silently and notifies otherwise.
// Main thread.

#include "pdftools/DocumentToolHost.h"
#include "pdftools/SecuritySettings.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace vesk {

namespace pdf {
class PDFDocument;
}

class SecurityViewModel : public QObject
{
    Q_OBJECT
public:
    explicit SecurityViewModel(DocumentToolHost *parent);

    // The tab; none once it has gone.
    [[nodiscard]] DocumentToolHost *parentModel() const { return m_parent.data(); }
    // The tab's PDF; none without a tab or a PDF.
    [[nodiscard]] std::shared_ptr<pdf::PDFDocument> pdfDocument() const;

    // By default no passwords and everything allowed.
    [[nodiscard]] const SecuritySettings &settings() const { return m_settings; }
    void setSettings(const SecuritySettings &settings);

signals:
    void settingsChanged();

private:
    QPointer<DocumentToolHost> m_parent;
    SecuritySettings m_settings;
};

} // namespace vesk
