/*
 * Builds a modal dialog listing the services that can still be set up and hands the id of a
 * clicked row to the callback given at construction. The constructor lays out the fixed frame
 * once; only the contents of the scroll area are redrawn afterwards. A change in the store leads
 * to reload(), which draws at once through rebuild() and then asks for the ElevenLabs key, drawing
 * a second time if the answer changes m_offerElevenLabs. That flag carries the last answer from
 * one draw to the next.
 */
#include "settings/views/AddProviderSheet.h"

#include "settings/AIProviderSettings.h"

#include "VeskAI/ConfiguredProviderStore.h"
#include "ui/VeskStyle.h"
#include "ui/controls/ProviderIconView.h"
#include "voice/VoiceProviderSelection.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vesk {

namespace {

// A whole-row button: icon, title, space.
QPushButton *sheetRow(const QString &id, const QString &assetName, const QString &fallback, const QString &title,
                      QWidget *parent)
{
    auto *row = new QPushButton(parent);
    row->setObjectName(QStringLiteral("sheetRow:") + id);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumHeight(24 + 4);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->setSpacing(10);
    auto *icon = new ProviderIconView(assetName, fallback, 24, row);
    // The icon and the label lie on top of the button and would otherwise take the clicks meant
    // for it; letting mouse events through makes the whole row clickable.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(icon);
    auto *label = new QLabel(title, row);
    label->setFont(style::bodyFont());
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(label);
    layout->addStretch(1);
    return row;
}

QLabel *sectionTitle(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(style::systemFont(11, QFont::DemiBold));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style::secondaryText());
    label->setPalette(palette);
    return label;
}

} // namespace

AddProviderSheet::AddProviderSheet(ai::ConfiguredProviderStore *store, std::function<void(const QString &)> onSelect,
                                   QWidget *parent)
    : QDialog(parent), m_store(store), m_onSelect(std::move(onSelect))
{
    setObjectName(QStringLiteral("addProviderSheet"));
    setWindowTitle(QStringLiteral("Add Provider"));
    setModal(true);
    setFixedSize(360, 400);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 12);
    auto *title = new QLabel(QStringLiteral("Add Provider"), this);
    title->setFont(style::systemFont(13, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setFlat(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    header->addWidget(cancel);
    column->addLayout(header);
    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("providerList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    column->addWidget(scroll, 1);
    m_listContent = new QWidget(scroll);
    m_list = new QVBoxLayout(m_listContent);
    m_list->setContentsMargins(12, 8, 12, 8);
    m_list->setSpacing(2);
    scroll->setWidget(m_listContent);
    // Without a store the sheet still opens: there is nothing to follow, and rebuild() lists no
    // LLM providers.
    if (m_store)
        connect(m_store, &ai::ConfiguredProviderStore::changed, this, &AddProviderSheet::reload);
    reload();
}

// The first draw uses the ElevenLabs answer of the previous reload, or false on the first one, so
// the row does not flicker away on each store change while the key is being read.
void AddProviderSheet::reload()
{
    rebuild();
    // Not waited for: the sheet shows at once, and the row follows.
    voice::readVoiceKeyLater(voice::VoiceProviderType::elevenLabs, this, [this](const voice::VoiceKeyReading &read) {
        // A stored but empty key counts as no key. Any other outcome, such as a read that failed,
        // gives false, so the row is not offered on a guess: none gives true, found with "" gives
        // true, found with "abc" gives false.
        const bool offer = read.outcome == voice::VoiceKeyReading::Outcome::none
                           || (read.outcome == voice::VoiceKeyReading::Outcome::found && read.text.isEmpty());
        // The list was already drawn with this value, so a second draw would only replace the rows
        // for nothing.
        if (offer == m_offerElevenLabs)
            return;
        m_offerElevenLabs = offer;
        rebuild();
    });
}

void AddProviderSheet::rebuild()
{
    const bool offerElevenLabs = m_offerElevenLabs;
    // takeAt(0) hands over the item and shortens the layout, so the loop ends when it is empty.
    // The closing stretch is an item without a widget and goes the same way.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Deletion waits for the event loop, so the old row is hidden now to keep it from
            // showing among the new ones.
            widget->hide();
            widget->deleteLater(); // the row clicked may be the caller
        }
        // Deleting the layout item does not delete its widget, which is why the two are disposed
        // of separately.
        delete item;
    }
    const QList<ai::ProviderInfo> providers = m_store ? m_store->unconfiguredProviders() : QList<ai::ProviderInfo>();
    if (!providers.isEmpty()) {
        QLabel *title = sectionTitle(QStringLiteral("LLM Providers"), m_listContent);
        title->setObjectName(QStringLiteral("llmSection"));
        m_list->addWidget(title);
        for (const ai::ProviderInfo &provider : providers) {
            QPushButton *row = sheetRow(provider.id, QStringLiteral("provider-") + provider.id,
                                        provider.isLocal ? QStringLiteral("desktopcomputer") : QStringLiteral("cpu"),
                                        provider.displayName, m_listContent);
            // The handler needs its own copy of the id, since the provider belongs to a list that
            // ends with this function.
            const QString id = provider.id;
            connect(row, &QPushButton::clicked, this, [this, id] {
                if (m_onSelect)
                    m_onSelect(id);
            });
            m_list->addWidget(row);
        }
    }
    if (offerElevenLabs) {
        QLabel *title = sectionTitle(QStringLiteral("Voice & Audio"), m_listContent);
        title->setObjectName(QStringLiteral("voiceSection"));
        m_list->addWidget(title);
        QPushButton *row = sheetRow(ai_settings::elevenLabsPageId, QStringLiteral("provider-elevenlabs"),
                                    QStringLiteral("cpu"), QStringLiteral("ElevenLabs"), m_listContent);
        connect(row, &QPushButton::clicked, this, [this] {
            if (m_onSelect)
                m_onSelect(ai_settings::elevenLabsPageId);
        });
        m_list->addWidget(row);
    }
    // Takes up the spare height so that the rows stay together at the top.
    m_list->addStretch(1);
}

} // namespace vesk
