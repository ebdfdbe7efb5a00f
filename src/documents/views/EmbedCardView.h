#pragma once

// The reader of a media tab: a bar with "Area Selection" (MediaToolbar),
// and below it, with the item's "embed.html", that page
// (LocalEmbedWebView); otherwise a card, at most 520 wide and centred:
// the title (bold, lines centred), the author when there is one, the
// description (6 lines at most) and "Open in Browser" for an http or https
// source (any other address is shown as plain text: it came from a web
// clip). The page's and the card's context menus hold "Area Selection"
// too. Without a media document: "No content loaded". Main thread only.

#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace vesk {

class DocumentViewModel;
class MediaDocument;
class MediaToolbar;

// The embed page over the folder scheme, rooted at the item's folder: no
// scripts or bridge of ours and no navigation rules, but the page's own
// JavaScript runs (the player needs it).
class LocalEmbedWebView final : public QWebEngineView
{
    Q_OBJECT
public:
    LocalEmbedWebView(const MediaDocument &media, QWidget *parent = nullptr);
    ~LocalEmbedWebView() override;

    // The address loaded; empty when the page could not be served.
    [[nodiscard]] const QUrl &pageURL() const { return m_pageURL; }

private:
    std::optional<QString> m_token;
    QUrl m_pageURL;
};

class EmbedCardView final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxCardWidth = 520;
    static constexpr int kDescriptionLines = 6;

    explicit EmbedCardView(DocumentViewModel *model, QWidget *parent = nullptr);

    // The embed page's view; none when the card (or the empty text) shows.
    [[nodiscard]] LocalEmbedWebView *embedView() const { return m_embed; }
    // The card; none when the embed page (or the empty text) shows.
    [[nodiscard]] QWidget *card() const { return m_card; }
    // What the capture overlay lies over: the embed page or the card's
    // area below the bar.
    [[nodiscard]] QWidget *pageView() const;
    // The bar; none without a media document.
    [[nodiscard]] MediaToolbar *toolbar() const { return m_toolbar; }
    // Opens "Open in Browser"'s address; QDesktopServices by default.
    void setExternalOpener(std::function<void(const QUrl &)> opener) { m_open = std::move(opener); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildCard(const MediaDocument &media);

    QPointer<DocumentViewModel> m_model;
    MediaToolbar *m_toolbar = nullptr;
    QWidget *m_body = nullptr;
    LocalEmbedWebView *m_embed = nullptr;
    QWidget *m_card = nullptr;
    std::function<void(const QUrl &)> m_open;
};

// Whether "Open in Browser" may open `url`: http and https only.
[[nodiscard]] bool isBrowsableURL(const QUrl &url);

} // namespace vesk
