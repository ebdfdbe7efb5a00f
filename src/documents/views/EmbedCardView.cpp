/*
 * Shows an embedded media item either as a local web page or as a card of its metadata, below a
 * toolbar. The constructor chooses: no media gives a placeholder label, an embed HTML file gives a
 * web view, and anything else gives the card. The web view registers the media folder with a URL
 * scheme handler and holds the resulting token until it is destroyed. Both variants sit in the
 * same body widget and offer the area selection entry in their context menu.
 */
#include "documents/views/EmbedCardView.h"

#include "ui/VeskStyle.h"
#include "documents/MediaDocument.h"
#include "documents/views/MediaToolbar.h"
#include "web/views/FolderScheme.h"
#include "web/views/WebApplication.h"
#include "viewer/DocumentViewModel.h"

#include <QDesktopServices>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <algorithm>

namespace vesk {

// Requires a host as well as the scheme, so "https:" alone is refused, as are file and mailto
// URLs. buildCard() uses this to choose between a clickable link and plain text.
bool isBrowsableURL(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

LocalEmbedWebView::LocalEmbedWebView(const MediaDocument &media, QWidget *parent)
    : QWebEngineView(web::webViewParent(parent))
{
    setObjectName(QStringLiteral("localEmbedWebView"));
    const std::optional<QUrl> file = media.embedHTMLURL();
    web::FolderSchemeHandler *handler = web::folderSchemeHandler(page()->profile());
    if (!file || !handler)
        return;
    // The folder is registered, not just the HTML file, and the page is then loaded through a URL
    // made from the returned token. If a step fails, the view stays without a page.
    m_token = handler->addRoot(media.folderURL().toLocalFile());
    if (!m_token)
        return;
    if (const std::optional<QUrl> url = handler->urlFor(*m_token, file->toLocalFile())) {
        m_pageURL = *url;
        load(m_pageURL);
    }
}

LocalEmbedWebView::~LocalEmbedWebView()
{
    // An empty token means no folder was registered. The page can still be used here because the
    // base class view is destroyed only after this body.
    if (m_token)
        if (web::FolderSchemeHandler *handler = web::folderSchemeHandler(page()->profile()))
            handler->removeRoot(*m_token);
}

// The URL opener defaults to the desktop's handler. With no media the constructor returns early,
// before the toolbar, the body or the card is created.
EmbedCardView::EmbedCardView(DocumentViewModel *model, QWidget *parent)
    : QWidget(parent), m_model(model), m_open([](const QUrl &url) { QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("embedCardView"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const std::shared_ptr<MediaDocument> media = model ? model->mediaDocument() : nullptr;
    if (!media) {
        auto *empty = new QLabel(QStringLiteral("No content loaded"), this);
        empty->setObjectName(QStringLiteral("noContent"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setEnabled(false);
        layout->addWidget(empty);
        return;
    }
    m_toolbar = new MediaToolbar(model, this);
    layout->addWidget(m_toolbar);
    // What the capture lies over: the page or the card's area, below the bar.
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("mediaBody"));
    auto *body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_body, 1);
    if (media->embedHTMLURL()) {
        // The view reads the media only during its construction and keeps no reference to it.
        m_embed = new LocalEmbedWebView(*media, m_body);
        // The engine's own items, then ours.
        m_embed->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m_embed, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
            // The engine's menu needs a context click to describe.
            QMenu *menu = m_embed->lastContextMenuRequest() ? m_embed->createStandardContextMenu() : new QMenu(this);
            MediaToolbar::addAreaSelectionItem(menu, m_model);
            // popup() returns at once, so the menu has to outlive this handler; the attribute
            // deletes it when it closes.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(m_embed->mapToGlobal(at));
        });
        body->addWidget(m_embed);
        return;
    }
    m_body->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_body, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        auto *menu = new QMenu(this);
        MediaToolbar::addAreaSelectionItem(menu, m_model);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_body->mapToGlobal(at));
    });
    buildCard(*media);
}

// For a card this is the whole body and not just the card, so a capture can also take in the space
// around it. The placeholder state has nothing to capture and gives null.
QWidget *EmbedCardView::pageView() const
{
    if (m_embed)
        return m_embed;
    return m_card ? m_body : nullptr;
}

void EmbedCardView::resizeEvent(QResizeEvent *event)
{
    // Wrapped labels get their lines only from a fixed width and the
    // height that width needs.
    if (m_card) {
        // The card follows the view's width up to its maximum. heightForWidth() includes the
        // layout's margins, so the labels wrap within w - 80, after 40 on each side. The height
        // must come second because it depends on that width.
        const int w = std::min(kMaxCardWidth, width());
        m_card->setFixedWidth(w);
        m_card->setFixedHeight(m_card->layout()->heightForWidth(w));
    }
    QWidget::resizeEvent(event);
}

void EmbedCardView::buildCard(const MediaDocument &media)
{
    const MediaMetadata &meta = media.metadata();
    // The cast holds because the constructor gives the body a QVBoxLayout before it calls
    // buildCard().
    auto *outer = qobject_cast<QVBoxLayout *>(m_body->layout());
    m_card = new QWidget(m_body);
    m_card->setObjectName(QStringLiteral("embedCard"));
    m_card->setMaximumWidth(kMaxCardWidth);
    auto *column = new QVBoxLayout(m_card);
    column->setSpacing(12);
    column->setContentsMargins(40, 0, 40, 0);
    const auto addLabel = [&](const QString &text, const QString &name, qreal size, QFont::Weight weight,
                              bool secondary) {
        auto *label = new QLabel(text, m_card);
        label->setObjectName(name);
        // Titles, authors and descriptions come from metadata, so markup characters in them are
        // shown literally and not interpreted.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setFont(style::systemFont(size, weight));
        if (secondary) {
            QPalette palette = label->palette();
            // Takes the placeholder colour from the label's own palette, which gives secondary
            // text a muted tone that fits the current theme.
            palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
            label->setPalette(palette);
        }
        column->addWidget(label);
        return label;
    };
    addLabel(meta.title, QStringLiteral("title"), 17, QFont::Bold, false);
    if (!meta.author.isEmpty())
        addLabel(meta.author, QStringLiteral("author"), 11, QFont::Normal, true);
    if (meta.description && !meta.description->isEmpty()) {
        QLabel *description = addLabel(*meta.description, QStringLiteral("description"), 13, QFont::Normal, true);
        // Six lines at most: the label is cut at that height.
        const QFontMetrics metrics(description->font());
        // With a line spacing of 16, for example, six lines allow 96; a shorter description takes
        // only the height it needs.
        description->setMaximumHeight(metrics.lineSpacing() * kDescriptionLines);
    }
    const QUrl &source = media.sourceURL();
    if (isBrowsableURL(source)) {
        // The href is a fixed word that merely makes the label clickable. The handler ignores it
        // and opens the captured source, so the address is never inserted into rich text.
        auto *link = new QLabel(QStringLiteral("<a href=\"open\">Open in Browser</a>"), m_card);
        link->setObjectName(QStringLiteral("openInBrowser"));
        link->setTextFormat(Qt::RichText);
        link->setAlignment(Qt::AlignHCenter);
        link->setFont(style::systemFont(12, QFont::Normal));
        link->setToolTip(source.toDisplayString());
        // The URL is captured by value, so the link does not rely on the media object staying
        // alive. The opener is checked at click time, and an empty one makes the click do nothing.
        connect(link, &QLabel::linkActivated, this, [this, source] {
            if (m_open)
                m_open(source);
        });
        column->addWidget(link);
    } else {
        // An address that cannot be opened in a browser is still shown, and can be selected with
        // the mouse for copying.
        addLabel(source.toDisplayString(), QStringLiteral("sourceAddress"), 12, QFont::Normal, true)
            ->setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    // Equal stretches above and below keep the card vertically centred in the body.
    outer->addStretch(1);
    outer->addWidget(m_card, 0, Qt::AlignHCenter);
    outer->addStretch(1);
}

} // namespace vesk
