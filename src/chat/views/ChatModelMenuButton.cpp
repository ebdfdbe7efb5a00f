/*
 * Keeps the chat's current selection in step with the preferences and the provider store, and
 * shows it as an elided label and as a menu of choices. Changes arrive by two paths: a changed
 * chat setting reloads the selection, while a change in the store may first adopt a sole provider
 * and then refreshes the label. Both paths end in refreshLabel(), which also decides whether the
 * button can be pressed. Label and menu draw on the same menuModel(), except while the store has
 * not finished its first read. The width arithmetic in sizeHint() and paintEvent() has to stay
 * matched.
 */
#include "chat/views/ChatModelMenuButton.h"

#include "VeskAI/ConfiguredProviderStore.h"
#include "VeskAI/ProviderRegistry.h"
#include "ui/DocumentAction.h"
#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "library/support/Preferences.h"

#include <QActionGroup>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include <functional>

namespace vesk {

namespace {

// The cap applies to the elided label alone: a label 180 wide gives a size hint of 8 + 182 + 3 + 8
// + 8 = 209.
constexpr int kMaxLabelWidth = 180;
constexpr int kChevron = 8;

// A null store counts as having no enabled models, so callers need no check of their own.
QList<ai::ConfiguredProviderStore::EnabledModel> enabledModels(const ai::ConfiguredProviderStore *store)
{
    return store ? store->enabledModels() : QList<ai::ConfiguredProviderStore::EnabledModel>{};
}

} // namespace

// No store is known yet, so the first selection is read against the shared registry;
// setProviderStore() reads it again against the store's own.
ChatModelMenuButton::ChatModelMenuButton(QWidget *parent)
    : QAbstractButton(parent),
      m_selection(ChatSettingsSelection::initial(Preferences::shared(), ai::ProviderRegistry::shared())),
      m_menu(new QMenu(this))
{
    setObjectName(QStringLiteral("modelMenuButton"));
    setToolTip(tr("Model & settings"));
    setAccessibleName(tr("Model & settings"));
    // A click must not take the keyboard focus away from the widget that has it.
    setFocusPolicy(Qt::NoFocus);
    setFont(style::labelFont());
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // The menu is refilled before it is shown, since its entries are a snapshot of the store and
    // the selection. popup() returns at once, so picks arrive later through the actions' signals.
    connect(this, &QAbstractButton::clicked, this, [this] {
        rebuildMenu();
        m_menu->popup(mapToGlobal(QPoint(0, height() + 2)));
    });
    // A change in the AI settings, or in another panel's menu, is the
    // model the next message goes to: the label follows it at once.
    connect(&Preferences::shared(), &Preferences::changed, this, [this](const QString &key) {
        if (!isChatSettingsKey(key))
            return;
        reloadSelection();
    });
    refreshLabel();
}

void ChatModelMenuButton::setProviderStore(ai::ConfiguredProviderStore *store)
{
    // The old store's connection goes first; otherwise a replaced store that is still alive would
    // keep refreshing this button. With no earlier store the handle is empty and the call does
    // nothing.
    disconnect(m_storeChanged);
    m_store = store;
    if (store)
        m_storeChanged = connect(store, &ai::ConfiguredProviderStore::changed, this, [this] {
            adoptSoleProvider();
            refreshLabel();
        });
    // Adoption comes before the reload, so that the selection is read from the preferences as
    // adoption left them.
    adoptSoleProvider();
    reloadSelection();
}

void ChatModelMenuButton::adoptSoleProvider()
{
    // A user whose only provider is not the default one chats with it, and
    // the chip says so, without having to pick it first.
    const ai::ConfiguredProviderStore *store = m_store.data();
    // Until the first read is done, the provider lists cannot tell whether there is only one
    // provider, so nothing is adopted.
    if (store && store->hasRead())
        adoptSoleConfiguredChoice(Preferences::shared(), store->configuredProviders(), store->enabledModels());
}

void ChatModelMenuButton::reloadSelection()
{
    // The store's registry is the one the models are read from.
    const ai::ProviderRegistry &registry = m_store ? m_store->registry() : ai::ProviderRegistry::shared();
    m_selection = ChatSettingsSelection::initial(Preferences::shared(), registry);
    refreshLabel();
}

ChatSettingsMenuModel ChatModelMenuButton::menuModel() const
{
    const ai::ConfiguredProviderStore *store = m_store.data();
    ChatSettingsMenuModel model =
        ChatSettingsMenuModel::build(store ? store->configuredProviders() : QList<ai::ProviderInfo>{},
                                     enabledModels(store), Preferences::shared().disabledModelIds(), m_selection);
    // Without a store nothing is known of the providers: no claim either way.
    if (!store) {
        model.providerUsable = true;
        model.label = m_selection.model;
    }
    return model;
}

namespace {

// One exclusive, checkable entry per choice; a pick calls `chosen` with
// its stored value.
void addChoices(QMenu *menu, const QList<ChatMenuChoice> &choices, QActionGroup *group,
                const std::function<void(const QString &)> &chosen)
{
    // All choices go into the group the caller passes, so one group can span several calls. The
    // slot holds its own copies of the callback and the value, because the choices belong to a
    // model that is gone by the time the user picks.
    for (const ChatMenuChoice &choice : choices) {
        QAction *action = menu->addAction(choice.text);
        action->setCheckable(true);
        action->setChecked(choice.checked);
        action->setData(choice.value);
        group->addAction(action);
        QObject::connect(action, &QAction::triggered, menu, [chosen, value = choice.value] { chosen(value); });
    }
}

// The menu owns the group. Being exclusive, it clears the old check mark on a pick and keeps the
// mark when the checked entry is picked again.
QActionGroup *exclusiveGroup(QMenu *menu)
{
    auto *group = new QActionGroup(menu);
    group->setExclusive(true);
    return group;
}

} // namespace

QMenu *ChatModelMenuButton::rebuildMenu()
{
    m_menu->clear();
    const ChatSettingsMenuModel model = menuModel();
    const QColor iconColor = style::primaryText();

    if (!model.providerUsable) {
        QAction *open = m_menu->addAction(symbols::icon(namedSymbol(u"gearshape"), iconColor), tr("Open AI Settings"));
        open->setObjectName(QStringLiteral("openAISettings"));
        connect(open, &QAction::triggered, this, [] {
            DocumentNotifications::shared().postSettingsWindowRequested(QStringLiteral("ai"));
        });
        m_menu->addSeparator();
    }

    QMenu *models = m_menu->addMenu(symbols::icon(namedSymbol(u"cpu"), iconColor), tr("Model"));
    // One group serves every provider's section, so checking a model under one provider unchecks
    // the model of another.
    QActionGroup *modelGroup = exclusiveGroup(models);
    bool first = true;
    for (const ChatMenuSection &section : model.modelSections) {
        // Separators go only between sections: three sections get two.
        if (!first)
            models->addSeparator();
        first = false;
        // The provider's title is a disabled entry, so it reads as a heading and cannot be picked.
        models->addAction(section.title)->setEnabled(false);
        addChoices(models, section.models, modelGroup, [this](const QString &id) { chooseModelId(id); });
    }

    if (model.showsThinking) {
        QMenu *thinking = m_menu->addMenu(symbols::icon(namedSymbol(u"brain"), iconColor), tr("Thinking"));
        addChoices(thinking, model.efforts, exclusiveGroup(thinking), [this](const QString &value) {
            chooseThinkingEffort(Preferences::shared(), m_selection, value);
        });
    }

    QMenu *permission = m_menu->addMenu(symbols::icon(namedSymbol(u"wrench"), iconColor), tr("Permission"));
    addChoices(permission, model.permissions, exclusiveGroup(permission), [this](const QString &value) {
        // A value that names no permission level is ignored and leaves the selection as it is.
        if (const auto level = fromRawValue<AgentPermissionLevel>(value))
            choosePermission(Preferences::shared(), m_selection, *level);
    });
    return m_menu;
}

void ChatModelMenuButton::chooseModelId(const QString &modelId)
{
    // The enabled models are fetched at the moment of the pick, not taken from the time the menu
    // was built. The label is then refreshed here directly, without waiting for a preference
    // change to be reported.
    chooseModel(Preferences::shared(), m_selection, enabledModels(m_store.data()), modelId);
    refreshLabel();
}

void ChatModelMenuButton::refreshLabel()
{
    // Having no store is not waiting: the button then stays enabled and menuModel() supplies the
    // label.
    const bool waiting = m_store && !m_store->hasRead();
    QString label;
    if (waiting) {
        const std::optional<ai::ModelInfo> known = m_store->registry().model(m_selection.model);
        label = known ? known->name : m_selection.model;
    } else {
        label = menuModel().label;
    }
    // A disabled button emits no click, and that is what keeps the menu closed during the first
    // read.
    setEnabled(!waiting);
    const QFontMetrics metrics(font());
    m_label = metrics.elidedText(label, Qt::ElideRight, kMaxLabelWidth);
    // The size hint is computed from m_label, so the layout has to be told as well as the
    // painting.
    updateGeometry();
    update();
}

// Left padding 8, text, gap 3, chevron 8, right padding 8. For a label with an advance of 100 this
// is 8 + 102 + 3 + 8 + 8 = 129. An empty label drops the gap.
QSize ChatModelMenuButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int text = metrics.horizontalAdvance(m_label) + 2; // the advance is rounded down
    return {8 + text + (m_label.isEmpty() ? 0 : 3) + kChevron + 8, std::max(metrics.height(), kChevron) + 8};
}

// The label may be squeezed out entirely, but the chevron and its padding stay: 24 wide.
QSize ChatModelMenuButton::minimumSizeHint() const
{
    return {8 + kChevron + 8, sizeHint().height()};
}

void ChatModelMenuButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Insetting by half the pen's width keeps the whole 0.5 outline inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    p.setPen(QPen(style::primary(0.15), 0.5));
    p.setBrush(isDown() ? style::primary(0.06) : Qt::transparent);
    const qreal radius = box.height() / 2;
    p.drawRoundedRect(box, radius, radius);
    const QRect inner = rect().adjusted(8, 4, -8, -4);
    // QRect::right() is the last pixel inside, hence the + 1. At a width of 129, inner runs from 8
    // to 120, the chevron starts at 113 and room is 113 - 3 - 8 = 102, just what sizeHint() set
    // aside for the text. Changing a padding in one place only would cut labels that ought to fit.
    const int chevronX = inner.right() - kChevron + 1;
    p.setFont(font());
    p.setPen(style::secondaryText());
    const QFontMetrics metrics(font());
    // At the minimum width the difference is negative (8 - 3 - 8), so it is held at 0.
    const int room = std::max(0, chevronX - 3 - inner.left());
    // Cut again only when the layout gave less room than asked for.
    const QString shown = metrics.horizontalAdvance(m_label) <= room ? m_label
                                                                     : metrics.elidedText(m_label, Qt::ElideRight, room);
    p.drawText(QRect(inner.left(), inner.top(), room + 2, inner.height()),
               Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shown);
    const QPixmap chevron = symbols::pixmap(namedSymbol(u"chevron.up.chevron.down"), style::tertiaryText(), kChevron,
                                            devicePixelRatioF());
    p.drawPixmap(QPointF(chevronX, inner.center().y() - kChevron / 2.0 + 0.5), chevron);
}

} // namespace vesk
