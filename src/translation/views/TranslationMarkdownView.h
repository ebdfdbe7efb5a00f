#pragma once

// A read-only view of a Markdown answer that grows while it streams.
//
// The text goes through cmark-gfm (tables, strikethrough, autolinks, the
// tag filter, task lists) with its safe defaults: raw HTML in an answer is
// left out and links with unsafe schemes lose their target. The document
// loads nothing: images, style sheets or any other resource an answer
// names resolve to nothing, remote or local. A click opens only http and
// https links, in the desktop's browser.
//
// setMarkdown() only records the text; the render runs once the event
// loop turns, so a stream that changes the text many times in one turn
// costs one render. While `streaming`, open emphasis and code are closed
// for display first (the stored text is unchanged).
//
// A streamed answer only grows at its end, so the document keeps the
// blocks that can no longer change and rebuilds just the last one: a
// render costs the tail, not the whole answer. The document is the same
// as rendering the whole text at once.
//
// Main thread only.

#include <QTextBrowser>

namespace vesk {

// The HTML of a Markdown text, as the view shows it. Pure; any thread.
[[nodiscard]] QString translationMarkdownHtml(const QString &markdown);

// Where the last top-level block of `markdown` begins, when every block
// before it renders the same whatever follows: the start of a line after
// a blank one, outside code, neither indented nor a list item, with no
// raw HTML block before it. 0 when there is no such line, or when the
// text defines a link reference (a definition changes links anywhere).
[[nodiscard]] qsizetype translationStablePrefixLength(const QString &markdown);

class TranslationMarkdownView final : public QTextBrowser
{
    Q_OBJECT
public:
    explicit TranslationMarkdownView(QWidget *parent = nullptr);

    void setMarkdown(const QString &markdown, bool streaming);
    // The Markdown last rendered, after closing open markers.
    [[nodiscard]] const QString &renderedMarkdown() const { return m_rendered; }
    [[nodiscard]] int renderCount() const { return m_renderCount; }
    // Renders a pending text now (tests, benchmarks).
    void flush();
    // The height the whole text needs at the current width.
    [[nodiscard]] int contentHeight() const;

    // Links a click may open: http and https only.
    [[nodiscard]] static bool isOpenableLink(const QUrl &url);

signals:
    // After each render.
    void rendered();

protected:
    QVariant loadResource(int type, const QUrl &name) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void rebuildTail(const QString &shown);
    void appendHtml(QString html, bool last);

    QString m_pending;
    QString m_rendered;
    // The leading blocks in the document that no longer change, and the
    // document position where the block after them begins.
    QString m_stable;
    int m_tailStart = 0;
    bool m_pendingStreaming = false;
    bool m_scheduled = false;
    bool m_dirty = false;
    int m_renderCount = 0;
};

} // namespace vesk
