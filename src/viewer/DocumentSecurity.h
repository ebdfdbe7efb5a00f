#pragma once

// What the document class reads of a tab's security model when it saves:
// the passwords and permissions chosen for the document. The PDF tools'
// SecurityViewModel implements it; the tab model reaches it through
// DocumentViewModel::security(). Main thread.

#include "viewer/SecuritySettings.h"

#include <QObject>

namespace vesk {

class DocumentSecurity : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~DocumentSecurity() override = default;

    // By default no passwords and everything allowed.
    [[nodiscard]] virtual const SecuritySettings &settings() const = 0;
    // Notifies (settingsChanged) only when the settings differ.
    virtual void setSettings(const SecuritySettings &settings) = 0;

signals:
    void settingsChanged();
};

} // namespace vesk
