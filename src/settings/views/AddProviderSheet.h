#pragma once

// The sheet in which the user picks a service to set up: the registry's
// providers that are not configured yet and, while no ElevenLabs key is
// stored, ElevenLabs. A pick calls onSelect with the id ("__elevenlabs__"
// for ElevenLabs) and leaves the sheet open: the opener closes it. The list
// follows the store while the sheet is open; the ElevenLabs row comes once
// the keyring's answer (read without waiting) says there is no key. Main
// thread.

#include <QDialog>
#include <QPointer>

#include <functional>

class QVBoxLayout;

namespace vesk {

namespace ai {
class ConfiguredProviderStore;
}

class AddProviderSheet final : public QDialog
{
    Q_OBJECT
public:
    AddProviderSheet(ai::ConfiguredProviderStore *store, std::function<void(const QString &id)> onSelect,
                     QWidget *parent = nullptr);

    // Draws the list again from the store and the stored key.
    void reload();

private:
    void rebuild();
    QPointer<ai::ConfiguredProviderStore> m_store;
    std::function<void(const QString &)> m_onSelect;
    QVBoxLayout *m_list = nullptr;
    QWidget *m_listContent = nullptr;
    // ElevenLabs is offered once the keyring said it holds no key for it.
    bool m_offerElevenLabs = false;
};

} // namespace vesk
