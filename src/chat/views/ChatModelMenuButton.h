#pragma once

// The capsule in the input bar's control row naming the chat model (its
// name, or the raw id when no enabled model has it) with a chevron. Its
// menu, built afresh at each opening from the configured providers, has
// three submenus: "Model" (a section per provider with enabled models),
// "Thinking" (only for a reasoning model) and "Permission", each with one
// checked entry at the selection; while the chat's provider is not set up
// the label says "No AI provider" and the menu starts with "Open AI
// Settings". A choice is written to the settings at once; the selection is
// read again whenever one of the chat's settings changes, from anywhere.
//
// The provider store is the application's; without one the model submenu
// is empty. While the store's first read is on its way the button names
// the model as the registry does and does not open: an empty menu or the
// raw id would show a state the answer may contradict. Main thread only.

#include "chat/ChatSettingsMenu.h"

#include <QAbstractButton>
#include <QPointer>

class QMenu;

namespace vesk {

namespace ai {
class ConfiguredProviderStore;
}

class ChatModelMenuButton final : public QAbstractButton
{
    Q_OBJECT
public:
    // Starts from the settings (ChatSettingsSelection::initial).
    explicit ChatModelMenuButton(QWidget *parent = nullptr);

    void setProviderStore(ai::ConfiguredProviderStore *store);
    [[nodiscard]] ai::ConfiguredProviderStore *providerStore() const { return m_store.data(); }

    [[nodiscard]] const ChatSettingsSelection &selection() const { return m_selection; }
    // What the menu shows now (read from the store).
    [[nodiscard]] ChatSettingsMenuModel menuModel() const;
    // The menu, refilled from menuModel(); the button owns it.
    QMenu *rebuildMenu();
    [[nodiscard]] QMenu *menu() const { return m_menu; }
    // The label as drawn (may be cut with "…").
    [[nodiscard]] QString labelText() const { return m_label; }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshLabel();
    void reloadSelection();
    void chooseModelId(const QString &modelId);
    void adoptSoleProvider();

    QPointer<ai::ConfiguredProviderStore> m_store;
    QMetaObject::Connection m_storeChanged;
    ChatSettingsSelection m_selection;
    QMenu *m_menu;
    QString m_label;
};

} // namespace vesk
