/*
 * Wraps one ProviderDetailView in a page named after its provider id; the detail view fills the
 * page without margins, is its child, and answers providerId() for it.
 */
#include "settings/views/AIProviderConfigView.h"

#include "settings/views/ProviderDetailView.h"

#include <QVBoxLayout>

namespace vesk {

AIProviderConfigView::AIProviderConfigView(const QString &providerId, AIPageServices services, QWidget *parent)
    : QWidget(parent), m_detail(new ProviderDetailView(providerId, std::move(services), this))
{
    setObjectName(QStringLiteral("providerPage:") + providerId);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_detail);
}

QString AIProviderConfigView::providerId() const { return m_detail->providerId(); }

} // namespace vesk
