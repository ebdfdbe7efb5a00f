#pragma once

// A read-only label that draws a card's Markdown: cmark-gfm (tables,
// strikethrough, autolinks, task lists, tag filter) renders it to HTML, which
// a rich-text QTextDocument lays out at the label's width. Card texts come
// from the assistant, so raw HTML is left out and the document loads no
// resource at all (no base folder, no files, no network): an image in the
// text draws as nothing. A text longer than maxMarkdownLength is cut at a
// line break before the limit and ends in "…": laying out a megabyte of rich
// text would hold the window for seconds. Main thread.

#include <QString>
#include <QWidget>

#include <memory>

class QTextDocument;

namespace vesk {

// Markdown to an HTML fragment, raw HTML and unsafe link targets left out.
// Pure; any thread.
[[nodiscard]] QString quizMarkdownToHtml(const QString &markdown);

// A one-line text (a card's preview in a list) as it reads once drawn:
// its Markdown and math rendered, the markup gone, on one line. Known
// texts are kept (a list draws the same rows again). Main thread.
[[nodiscard]] QString quizMarkdownLine(const QString &markdown);

// The text as the label draws it: whole, or cut as described above.
[[nodiscard]] QString shownQuizMarkdown(const QString &markdown, qsizetype limit);

class QuizMarkdownLabel final : public QWidget
{
    Q_OBJECT
public:
    static constexpr qsizetype maxMarkdownLength = 20000;

    explicit QuizMarkdownLabel(QWidget *parent = nullptr);
    ~QuizMarkdownLabel() override;

    void setMarkdown(const QString &markdown);
    [[nodiscard]] const QString &markdown() const { return m_markdown; }
    // The laid-out document (for reading back what is drawn).
    [[nodiscard]] const QTextDocument *document() const { return m_document.get(); }
    // Point size of the body text; 17 by default.
    void setPointSize(qreal size);

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();

    QString m_markdown;
    qreal m_pointSize = 17;
    std::unique_ptr<QTextDocument> m_document;
};

} // namespace vesk
