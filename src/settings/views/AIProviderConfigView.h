#pragma once

// The page the AI settings page pushes for a provider id: a
// ProviderDetailView over the application's stores. Main thread.

#include "settings/views/AIPageServices.h"

#include <QWidget>

namespace vesk {

class ProviderDetailView;

class AIProviderConfigView final : public QWidget
{
    Q_OBJECT
public:
    AIProviderConfigView(const QString &providerId, AIPageServices services, QWidget *parent = nullptr);

    [[nodiscard]] ProviderDetailView *detail() const { return m_detail; }
    [[nodiscard]] QString providerId() const;

private:
    ProviderDetailView *m_detail;
};

} // namespace vesk
