#pragma once

// The slash panel: an overlay in the editor's window, right under the caret
// line, listing the slash snippets that match what was typed after "/".
// It never takes the keyboard focus: keys keep going to the editor, which
// moves the selection and executes through it. Rows are 30 points high, at
// most eight show (248 points), the rest scroll.
//
// Main thread only.

#include "documents/SlashCommands.h"

#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;

namespace vesk {

class SlashRowView final : public QWidget
{
    Q_OBJECT
public:
    SlashRowView(const SlashCommand &command, std::function<void()> onClick, QWidget *parent = nullptr);
    void setHighlighted(bool highlighted);
    [[nodiscard]] bool isHighlighted() const { return m_highlighted; }
    [[nodiscard]] const SlashCommand &command() const { return m_command; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    SlashCommand m_command;
    std::function<void()> m_onClick;
    bool m_highlighted = false;
};

class SlashCommandPanel final : public QWidget
{
    Q_OBJECT
public:
    using Command = SlashCommand;
    static constexpr int rowHeight = 30;
    static constexpr int panelWidth = 220;

    // Shown with its top-left corner at `topLeft` (window coordinates).
    SlashCommandPanel(QWidget *window, QPoint topLeft, std::function<void(const SlashCommand &)> onSelect);

    void filter(const QString &query);
    [[nodiscard]] const QList<SlashCommand> &filtered() const { return m_filtered; }
    [[nodiscard]] int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index);
    void moveSelection(int delta);
    [[nodiscard]] const QList<SlashRowView *> &rowViews() const { return m_rows; }
    // Fades out, then deletes itself.
    void close();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuildRows();
    void updateSelectionHighlight();
    void fitHeight();

    QList<SlashCommand> m_filtered;
    int m_selectedIndex = 0;
    QList<SlashRowView *> m_rows;
    QScrollArea *m_scroll;
    QWidget *m_stack;
    QVBoxLayout *m_layout;
    std::function<void(const SlashCommand &)> m_onSelect;
};

} // namespace vesk
