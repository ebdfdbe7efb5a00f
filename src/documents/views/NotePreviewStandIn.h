#pragma once

// Stand-in for the note preview inside the note editor: the note's Markdown
// rendered to HTML (raw HTML shown as text, nothing loaded: no images, no
// style sheets, no scripts) in a read-only text browser. The real preview
// replaces this file; NoteEditorView only uses what is here.
//
// A click on a "vesk-ref:" link emits referenceClicked with the text of the
// reference; every other link is ignored. Main thread.

#include <QTextBrowser>

namespace vesk {

class NotePreviewStandIn final : public QTextBrowser
{
    Q_OBJECT
public:
    explicit NotePreviewStandIn(QWidget *parent = nullptr);

    void setContent(const QString &markdown);
    [[nodiscard]] const QString &content() const { return m_content; }
    // The folder relative image paths would resolve against (unused here:
    // nothing is loaded).
    void setBaseFolder(const QString &folder) { m_baseFolder = folder; }
    [[nodiscard]] const QString &baseFolder() const { return m_baseFolder; }

    [[nodiscard]] QVariant loadResource(int type, const QUrl &name) override;

signals:
    void referenceClicked(const QString &reference);

private:
    QString m_content;
    QString m_baseFolder;
};

} // namespace vesk
