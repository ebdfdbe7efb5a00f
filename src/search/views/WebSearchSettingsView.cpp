/*
 * Builds the page where the user picks a search provider and stores API keys. m_editors maps a
 * provider id to the widgets and key state of its editor; handlers change that state and
 * refreshEditor() shows it. refreshStatusLine() reads the current provider, and on a new visit the
 * stored keys too, on a worker thread and fills the widgets when the answer comes. The buttons
 * change the keyring at once, while the picker's choice is stored when the page is left: hidden,
 * destroyed while shown, or at quitting. m_appeared marks the time in between.
 */
#include "search/views/WebSearchSettingsView.h"

#include "VeskAI/KeychainService.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "library/support/Preferences.h"
#include "search/WebSearchProviderRegistry.h"
#include "platform/core/FutureWatch.h"
#include "platform/core/WorkerPool.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <algorithm>

namespace vesk {

namespace {

// In logical pixels. The icon labels are fixed to this size and the pixmaps are drawn at it, so
// both change together.
constexpr int kSymbolSize = 14;

QFont webSearchCaptionFont()
{
    return style::systemFont(11);
}

// Labels paint their text with WindowText and buttons with ButtonText; setting both lets one
// helper serve either kind. The rest of the widget's palette is kept.
void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

QLabel *footerLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(style::secondaryFont());
    label->setContentsMargins(4, 0, 4, 0);
    return label;
}

QPixmap symbolPixmap(const QString &name, const QColor &colour, const QWidget *widget)
{
    return symbols::pixmap(name, colour, kSymbolSize, widget->devicePixelRatioF());
}

} // namespace

WebSearchSettingsView::WebSearchSettingsView(QWidget *parent)
    : WebSearchSettingsView(WebSearchProviderRegistry::shared(), parent)
{
}

// The registry is kept by reference and also read on a worker thread by refreshStatusLine(), so it
// must outlive the view and any read still running.
WebSearchSettingsView::WebSearchSettingsView(const WebSearchProviderRegistry &registry, QWidget *parent)
    : QWidget(parent), m_registry(registry)
{
    build();
    // Quitting is a way of disappearing too; the windows may not be hidden
    // first.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            if (m_appeared)
                saveSelectedProvider();
        });
}

// The child widgets still exist in this body, so the picker can be read. Leaving it to the base
// destructor would be too late: by then hideEvent() no longer reaches this class.
WebSearchSettingsView::~WebSearchSettingsView()
{
    // Torn down while shown (the window deleted without closing).
    if (m_appeared)
        saveSelectedProvider();
}

void WebSearchSettingsView::build()
{
    setObjectName(QStringLiteral("webSearchSettings"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);

    auto *form = new QWidget(scroll);
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(6);
    column->addWidget(buildProviderSection());
    auto *providerFooter =
        footerLabel(tr("DuckDuckGo is used as a free fallback when no API key is configured."), form);
    column->addWidget(providerFooter);
    column->addSpacing(16);
    column->addWidget(buildKeySection());
    auto *keysFooter = footerLabel(tr("Enter an API key for any provider to enable it. Keys are stored in the "
                                      "system keyring."),
                                   form);
    column->addWidget(keysFooter);
    // Collected so that refreshColours() can recolour them when the palette changes; the
    // environment captions are added by buildKeyEditor().
    m_secondaryLabels << providerFooter << keysFooter;
    column->addStretch(1);
    scroll->setWidget(form);

    // These calls use the widgets made above, so they come after both sections. The status read
    // here leaves the key fields alone; they are filled on the first show. refreshEditor() gives
    // each editor its starting state: Save disabled and Remove hidden until there is a key.
    refreshColours();
    refreshStatusLine();
    for (auto it = m_editors.cbegin(); it != m_editors.cend(); ++it)
        refreshEditor(it.key());
}

QWidget *WebSearchSettingsView::buildProviderSection()
{
    auto *section = new QGroupBox(tr("Search Provider"));
    auto *layout = new QFormLayout(section);
    layout->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);

    m_picker = new QComboBox(section);
    m_picker->setObjectName(kPickerName);
    // Has to stay the first entry: findData() gives -1 for an unknown id, and the std::max below
    // turns that into index 0.
    m_picker->addItem(tr("Auto (first configured)"), WebSearchProviderRegistry::kAuto);
    for (const WebSearchProviderPtr &provider : m_registry.allProviders())
        m_picker->addItem(provider->displayName(), provider->id());
    // The stored choice. One that no entry has ("Auto", an id of no
    // provider) is an automatic choice to the registry, and shows as one.
    m_picker->setCurrentIndex(std::max(0, m_picker->findData(m_registry.storedSelection())));
    layout->addRow(tr("Provider"), m_picker);

    auto *status = new QWidget(section);
    status->setObjectName(kStatusLineName);
    auto *statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(6);
    m_statusIcon = new QLabel(status);
    m_statusIcon->setFixedSize(kSymbolSize, kSymbolSize);
    m_statusText = new QLabel(status);
    m_statusText->setFont(style::bodyFont());
    statusRow->addWidget(m_statusIcon);
    statusRow->addWidget(m_statusText, 1);
    layout->addRow(status);
    return section;
}

QWidget *WebSearchSettingsView::buildKeySection()
{
    auto *section = new QGroupBox(tr("API Keys"));
    auto *layout = new QVBoxLayout(section);
    layout->setSpacing(2);
    for (const WebSearchProviderPtr &provider : m_registry.keyedProviders()) {
        // The entry is created here and filled through the reference, so the editor's widgets can
        // be found by provider id from then on.
        KeyEditor &editor = m_editors[provider->id()];
        layout->addWidget(buildKeyEditor(*provider, editor));
    }
    return section;
}

QWidget *WebSearchSettingsView::buildKeyEditor(const WebSearchProvider &provider, KeyEditor &editor)
{
    // The handlers below keep this copy of the id and look the entry up when they run, so they do
    // not depend on the editor reference staying valid.
    const QString id = provider.id();
    // Made without a parent; the layout in buildKeySection() gives it one when the group is added.
    auto *group = new QWidget;
    auto *groupLayout = new QVBoxLayout(group);
    groupLayout->setContentsMargins(0, 0, 0, 0);
    groupLayout->setSpacing(0);

    // A disclosure group, collapsed when the page is built.
    editor.toggle = new QToolButton(group);
    editor.toggle->setObjectName(kGroupToggleName + id);
    editor.toggle->setText(provider.displayName());
    editor.toggle->setCheckable(true);
    editor.toggle->setChecked(false);
    editor.toggle->setAutoRaise(true);
    editor.toggle->setArrowType(Qt::RightArrow);
    editor.toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A disclosure title, not a pressed button, while open.
    editor.toggle->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 2px; }"));
    groupLayout->addWidget(editor.toggle);

    editor.content = new QWidget(group);
    editor.content->setObjectName(kGroupContentName + id);
    editor.content->setVisible(false);
    auto *content = new QVBoxLayout(editor.content);
    content->setContentsMargins(22, 4, 0, 4);
    content->setSpacing(8);
    groupLayout->addWidget(editor.content);
    // Captures the two widgets themselves, both children of the same group, so opening and closing
    // needs no lookup in m_editors.
    connect(editor.toggle, &QToolButton::toggled, this, [toggle = editor.toggle, box = editor.content](bool open) {
        toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        box->setVisible(open);
    });

    editor.field = new QLineEdit(editor.content);
    editor.field->setObjectName(kKeyFieldName + id);
    editor.field->setEchoMode(QLineEdit::Password);
    editor.field->setPlaceholderText(provider.placeholder());
    editor.field->setClearButtonEnabled(false);
    content->addWidget(editor.field);
    // Only the user's edits count as typing: the stored key put in by
    // loadStoredKeys() leaves "Saved" as it was.
    connect(editor.field, &QLineEdit::textEdited, this, [this, id] {
        m_editors[id].savedStatus.reset();
        refreshEditor(id);
    });
    // Unlike textEdited, this also fires for setText() and clear(), so Save is enabled or disabled
    // correctly when loading or removing a key changes the field.
    connect(editor.field, &QLineEdit::textChanged, this, [this, id] { refreshEditor(id); });

    if (const std::optional<QString> variable = provider.envVar()) {
        editor.envCaption = new QLabel(tr("Or set the %1 environment variable.").arg(*variable), editor.content);
        editor.envCaption->setObjectName(kEnvCaptionName + id);
        editor.envCaption->setFont(webSearchCaptionFont());
        // Keeps the variable's name from being taken for markup, which a label would otherwise
        // detect by itself.
        editor.envCaption->setTextFormat(Qt::PlainText);
        m_secondaryLabels << editor.envCaption;
        content->addWidget(editor.envCaption);
    }

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    editor.save = new QPushButton(tr("Save"), editor.content);
    editor.save->setObjectName(kSaveButtonName + id);
    // In a dialog, Enter would otherwise press an auto-default button; storing or removing a key
    // should take a deliberate press.
    editor.save->setAutoDefault(false);
    connect(editor.save, &QPushButton::clicked, this, [this, id] { saveKey(id); });
    row->addWidget(editor.save, 0, Qt::AlignVCenter);
    editor.remove = new QPushButton(tr("Remove"), editor.content);
    editor.remove->setObjectName(kRemoveButtonName + id);
    editor.remove->setAutoDefault(false);
    connect(editor.remove, &QPushButton::clicked, this, [this, id] { removeKey(id); });
    row->addWidget(editor.remove, 0, Qt::AlignVCenter);
    row->addStretch(1);
    if (const std::optional<QUrl> signup = provider.signupURL()) {
        auto *link = new QLabel(editor.content);
        link->setObjectName(kSignupLinkName + id);
        link->setTextFormat(Qt::RichText);
        // The address is percent-encoded and then escaped for HTML, so that an ampersand between
        // query parameters or a quote cannot break the link's markup.
        link->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                          .arg(signup->toString(QUrl::FullyEncoded).toHtmlEscaped(), tr("Get API key").toHtmlEscaped()));
        link->setFont(webSearchCaptionFont());
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        // linkActivated() is emitted only while this is off. The handler opens the captured
        // address and ignores the link text passed to it.
        link->setOpenExternalLinks(false);
        connect(link, &QLabel::linkActivated, this, [url = *signup](const QString &) { QDesktopServices::openUrl(url); });
        row->addWidget(link, 0, Qt::AlignVCenter);
    }
    content->addLayout(row);

    editor.saved = new QWidget(editor.content);
    editor.saved->setObjectName(kSavedLabelName + id);
    auto *savedRow = new QHBoxLayout(editor.saved);
    savedRow->setContentsMargins(0, 0, 0, 0);
    savedRow->setSpacing(4);
    editor.savedIcon = new QLabel(editor.saved);
    editor.savedIcon->setFixedSize(kSymbolSize, kSymbolSize);
    editor.savedText = new QLabel(tr("Saved"), editor.saved);
    editor.savedText->setFont(webSearchCaptionFont());
    savedRow->addWidget(editor.savedIcon);
    savedRow->addWidget(editor.savedText);
    savedRow->addStretch(1);
    editor.saved->setVisible(false);
    content->addWidget(editor.saved);
    return group;
}

// Gives the data stored with the entry, not its visible name: a provider id, or the registry's
// value for the automatic choice.
QString WebSearchSettingsView::selectedProviderId() const
{
    return m_picker->currentData().toString();
}

QString WebSearchSettingsView::providerStatusText() const
{
    return m_statusText->text();
}

void WebSearchSettingsView::loadStoredKeys() { refreshStatusLine(true); }

// Nothing here reacts to a changed picker, so this call is what makes a new choice take effect.
// Storing the same choice twice, as when quitting is followed by destruction, does no harm.
void WebSearchSettingsView::saveSelectedProvider()
{
    m_registry.preferences().setValue(prefkeys::webSearchProvider, selectedProviderId());
}

// Stores the key on the calling thread and keeps the outcome in savedStatus, which shows "Saved"
// only when it is true. An unknown id or an empty field changes nothing, so an emptied field does
// not delete a stored key; that is left to removeKey().
void WebSearchSettingsView::saveKey(const QString &providerId)
{
    auto it = m_editors.find(providerId);
    if (it == m_editors.end())
        return;
    // Exactly as typed: spaces are part of the key if the user put them there.
    const QString key = it->field->text();
    if (key.isEmpty())
        return;
    it->savedStatus = ai::KeychainService::setAPIKey(key, providerId);
    // Asked of the keyring again instead of assumed from the save: after a failed save an older
    // key may still be there, and Remove has to stay visible for it.
    it->hasStoredKey = ai::KeychainService::apiKey(providerId).has_value();
    refreshEditor(providerId);
    // Besides renewing the status text, this raises the generation, so a read begun before the
    // save cannot bring back the old key state.
    refreshStatusLine();
}

void WebSearchSettingsView::removeKey(const QString &providerId)
{
    auto it = m_editors.find(providerId);
    if (it == m_editors.end())
        return;
    ai::KeychainService::deleteAPIKey(providerId);
    it->field->clear();
    // clear() does not count as the user's edit, so the textEdited handler has not reset this and
    // "Saved" would stay on show.
    it->savedStatus.reset();
    // Read back because the deletion may not have worked; Remove then stays visible and can be
    // pressed again.
    it->hasStoredKey = ai::KeychainService::apiKey(providerId).has_value();
    refreshEditor(providerId);
    refreshStatusLine();
}

namespace {

struct StoredKeys
{
    // An id with an empty optional was looked up and has no key; an id that is not in the table
    // was not asked for.
    QHash<QString, std::optional<QString>> keys;
    QString providerName;
    bool providerKeyed = false;
};

} // namespace

// Runs in two halves: the keyring and the registry are read on a worker thread, then the answer is
// applied here. With fillFields the stored keys are read for all editors and keysLoaded() follows;
// without it only the status line changes.
void WebSearchSettingsView::refreshStatusLine(bool fillFields)
{
    // A later read (or a save in between) wins over one still running.
    const quint64 generation = ++m_loadGeneration;
    ++m_loading;
    const QStringList ids = fillFields ? m_editors.keys() : QStringList{};
    // The field texts as the read begins. The answer compares against them to tell an untouched
    // field from one edited in the meantime.
    QHash<QString, QString> shownBefore;
    for (const QString &id : ids)
        shownBefore.insert(id, m_editors.value(id).field->text());
    const WebSearchProviderRegistry *registry = &m_registry;
    // QPromise can only be moved; the shared pointer makes the lambda copyable and keeps the
    // promise alive until the job ends.
    auto promise = std::make_shared<QPromise<StoredKeys>>();
    QFuture<StoredKeys> answer = promise->future();
    promise->start();
    // The job takes no widget and not the view itself, as widgets may be used only on the GUI
    // thread; the ids were copied beforehand for the same reason.
    workerPool()->start([promise, ids, registry] {
        StoredKeys read;
        for (const QString &id : ids)
            read.keys.insert(id, ai::KeychainService::apiKey(id));
        const WebSearchProviderPtr current = registry->currentProvider();
        read.providerName = current->displayName();
        read.providerKeyed = current->requiresAPIKey();
        promise->addResult(std::move(read));
        promise->finish();
    });
    whenFinished(answer, this, [this, generation, fillFields, shownBefore](const StoredKeys &read) {
        // Counted down before the generation test, so that dropped answers also balance the
        // increment above.
        --m_loading;
        if (generation != m_loadGeneration)
            return;
        for (auto it = read.keys.cbegin(); it != read.keys.cend(); ++it) {
            auto editor = m_editors.find(it.key());
            if (editor == m_editors.end())
                continue;
            // Set even where the field keeps the user's text: Remove depends on what the keyring
            // holds, not on what is typed.
            editor->hasStoredKey = it.value().has_value();
            // What the user typed while the keyring was read stays.
            if (it.value() && editor->field->text() == shownBefore.value(it.key()))
                editor->field->setText(*it.value());
            // Needed although setText() may already have refreshed the editor: with equal or kept
            // text no textChanged comes, and Remove would show the old state.
            refreshEditor(it.key());
        }
        showStatus(read.providerName, read.providerKeyed);
        if (fillFields)
            emit keysLoaded();
    });
}

void WebSearchSettingsView::showStatus(const QString &providerName, bool keyed)
{
    if (keyed) {
        m_statusText->setText(tr("Using %1").arg(providerName));
        m_statusSymbol = QStringLiteral("checkmark.circle.fill");
    } else {
        m_statusText->setText(tr("Using %1 (free, no key required)").arg(providerName));
        // The symbol's name is remembered so that refreshColours() can draw the icon again; it
        // stays empty until the first answer arrives.
        m_statusSymbol = QStringLiteral("checkmark.circle");
    }
    m_statusIcon->setPixmap(symbolPixmap(m_statusSymbol, style::systemGreen(), this));
}

// Derives the three states from the entry alone, so it can be called any number of times. Whoever
// changes the field, hasStoredKey or savedStatus calls it afterwards.
void WebSearchSettingsView::refreshEditor(const QString &providerId)
{
    const auto it = m_editors.constFind(providerId);
    if (it == m_editors.cend())
        return;
    it->save->setEnabled(!it->field->text().isEmpty());
    it->remove->setVisible(it->hasStoredKey);
    it->saved->setVisible(it->savedStatus.value_or(false));
}

void WebSearchSettingsView::refreshColours()
{
    const QColor secondary = style::secondaryText();
    const QColor green = style::systemGreen();
    for (QLabel *label : std::as_const(m_secondaryLabels))
        if (label)
            setTextColour(label, secondary);
    setTextColour(m_statusText, secondary);
    for (auto it = m_editors.begin(); it != m_editors.end(); ++it) {
        setTextColour(it->remove, style::systemRed());
        setTextColour(it->savedText, green);
        // A pixmap has its colour drawn in and does not follow the palette, so the icons are made
        // anew and not just recoloured.
        it->savedIcon->setPixmap(symbolPixmap(QStringLiteral("checkmark.circle.fill"), green, this));
    }
    if (!m_statusSymbol.isEmpty())
        m_statusIcon->setPixmap(symbolPixmap(m_statusSymbol, green, this));
}

void WebSearchSettingsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A window coming back from being minimised is no new visit.
    if (event->spontaneous() || m_appeared)
        return;
    // Set before loading and cleared in hideEvent(), so one visit reads the keys once and stores
    // the choice once on hiding.
    m_appeared = true;
    loadStoredKeys();
}

void WebSearchSettingsView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Minimising sends a spontaneous hide, which does not end the visit. Without m_appeared there
    // has been no visit, so there is no choice to store.
    if (event->spontaneous() || !m_appeared)
        return;
    m_appeared = false;
    saveSelectedProvider();
}

void WebSearchSettingsView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The colours set by refreshColours() go to child widgets, whose palette events do not arrive
    // here, so this does not call itself again. The picker is tested because there is nothing to
    // recolour before build() has made the widgets.
    if (event->type() == QEvent::PaletteChange && m_picker)
        refreshColours();
}

} // namespace vesk
