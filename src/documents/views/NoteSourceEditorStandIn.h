#pragma once

// Stand-in for the Markdown source editor inside the note editor: a plain
// text edit (no rich text, no highlighting, no slash commands, no selection
// popup) with the three hooks the note editor hands the real editor. The
// real editor replaces this file; NoteEditorView only uses what is here.
//
//   textEdited        each change the user makes (not those from setText)
//   referenceClicked  a click inside "[[...]]": the text between the brackets
//   imagePaste        pasted image bytes (PNG); the path it gives back, if
//                     any, is inserted as an image link
//
// Main thread.

#include <QTextEdit>

#include <functional>
#include <optional>

namespace vesk {

class NoteSourceEditorStandIn final : public QTextEdit
{
    Q_OBJECT
public:
    explicit NoteSourceEditorStandIn(QWidget *parent = nullptr);

    // Replaces the text without emitting textEdited; the cursor stays where
    // it was when it can.
    void setText(const QString &text);
    [[nodiscard]] QString text() const { return toPlainText(); }

    std::function<std::optional<QString>(const QByteArray &png)> imagePaste;

    // The reference around a UTF-16 position of the text, if any.
    [[nodiscard]] static std::optional<QString> referenceAt(const QString &text, qsizetype position);

signals:
    void textEdited(const QString &text);
    void referenceClicked(const QString &reference);

protected:
    [[nodiscard]] bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_settingText = false;
};

} // namespace vesk
