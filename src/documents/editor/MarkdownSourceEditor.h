#pragma once

// MarkdownSourceEditor: the Markdown source editor's text widget, a QTextEdit
// with rich text off (QPlainTextEdit ignores a block's line height).
//
// It holds the document's text with every line break as a block break and
// hands the text back with the line ending it was given (sourceText()).
// Ctrl+B, Ctrl+I and Ctrl+K format, Ctrl+F asks for the find bar; the
// editor claims these before the window's shortcuts see them. A single
// click on a [[reference]] reports it and leaves the caret; a mouse
// selection asks for the selection popup. Pasted images become image
// links through onImagePaste. "/" at a line start opens the slash panel
// (an overlay that never takes the focus; the editor routes keys to it).
//
// Inline diff: showDiff() renders an AI rewrite as a word diff in place.
// While it shows, the editor refuses typing, copies nothing out, and
// sourceText() still gives the passage as it was, so the rendered diff
// never reaches a saved file. acceptDiff() puts the rewrite in as one
// undoable edit (undo gives the old passage, never the diff);
// rejectDiff() puts the old passage back and leaves nothing to redo.
//
// Positions and ranges are document positions (UTF-16 units, one per line
// break). Main thread only.

#include "documents/MarkdownHighlighter.h"
#include "documents/SlashCommands.h"
#include "documents/editor/SlashCommandPanel.h"

#include <QPointer>
#include <QTextEdit>

#include <functional>
#include <optional>
#include <utility>

class QMenu;

namespace vesk {


class MarkdownSourceEditor final : public QTextEdit
{
    Q_OBJECT
public:
    struct DiffState
    {
        QString originalText;
        int diffStart = 0;
        int diffLength = 0;
        QString resolvedText;
    };

    // Stores image bytes (PNG for a copied image, the file's own bytes for
    // a copied image file) with their lower-case extension and returns the
    // path for the link, or none to cancel the paste.
    using ImagePasteHandler = std::function<std::optional<QString>(const QByteArray &data, const QString &extension)>;

    explicit MarkdownSourceEditor(QWidget *parent = nullptr);
    ~MarkdownSourceEditor() override;

    std::function<void(const QString &)> onReferenceClick;
    ImagePasteHandler onImagePaste;
    // Window point (top centre of the selection), text, start, length.
    std::function<void(QPoint, const QString &, int, int, MarkdownSourceEditor *)> onSelectionPopup;

    static constexpr int maxContentWidth = 720;

    // Replaces the whole text (no undo history), keeping its line ending.
    void setSourceText(const QString &text);
    // The text as the file should hold it: the given line ending at every
    // break, and the old passage where a diff shows.
    [[nodiscard]] QString sourceText() const;
    [[nodiscard]] QString lineEnding() const { return m_lineEnding; }

    void setHighlighter(MarkdownHighlighter *highlighter) { m_highlighter = highlighter; }
    [[nodiscard]] MarkdownHighlighter *highlighter() const { return m_highlighter; }

    // Font, line height (multiple of the size), extra spacing and kerning:
    // the block format's line distance and the typing format.
    void applyMetrics(const QFont &font, qreal lineHeight, qreal lineSpacing, qreal letterSpacing);
    [[nodiscard]] static qreal lineDistance(const QFont &font, qreal lineHeight, qreal lineSpacing);

    // The horizontal text inset: max((width - 720) / 2, 20).
    [[nodiscard]] int horizontalInset() const { return m_horizontalInset; }

    void wrapSelection(const QString &prefix, const QString &suffix);
    void insertLink();

    // The reference link at a document position, or none.
    [[nodiscard]] std::optional<QString> referenceLink(int position) const;

    // The diff.
    void showDiff(int start, int length, const QString &newText);
    void acceptDiff();
    void rejectDiff();
    [[nodiscard]] const std::optional<DiffState> &diffState() const { return m_diff; }

    // The slash panel.
    void showSlashPanel();
    bool handleSlashKey(QKeyEvent *event);
    void updateSlashFilter();
    void executeSlashCommand(const SlashCommand &command);
    void dismissSlashPanel();
    [[nodiscard]] SlashCommandPanel *slashPanel() const { return m_slashPanel.data(); }
    [[nodiscard]] std::optional<int> slashStartLocation() const { return m_slashStart; }

    // Calls onSelectionPopup for a non-empty selection (after a mouse
    // gesture).
    void showSelectionPopupIfNeeded();

    // The context menu's standard entries, trimmed and with symbols.
    [[nodiscard]] QMenu *createEditorContextMenu(const QPoint &position);

signals:
    void findRequested();
    // Every mouse press in the editor (the selection popup closes on it).
    void mousePressed();
    // A diff was accepted or rejected.
    void diffResolved();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    QMimeData *createMimeDataFromSelection() const override;

private:
    void updateInsets();
    void insertAtSelection(const QString &text);
    void replaceDiff(const QString &text);
    [[nodiscard]] QTextCharFormat plainFormat() const;

    QString m_lineEnding = QStringLiteral("\n");
    QPointer<MarkdownHighlighter> m_highlighter;
    std::optional<DiffState> m_diff;
    QPointer<SlashCommandPanel> m_slashPanel;
    std::optional<int> m_slashStart;
    int m_horizontalInset = 20;
    bool m_mouseSelecting = false;
    qreal m_lineDistance = 0;
};

} // namespace vesk
