#pragma once

// The command palette's panel: an overlay inside the main window, 560
// wide, its top edge 80 below the window's top and centred on it. A search
// field with a magnifying glass over, once there are results, a hairline
// and a list of 36-point rows, at most eight shown (the list scrolls).
// Height: 48 without rows, else min(rows, 8) x 36 + 56.5; the top edge
// stays put as the height follows the rows.
//
// The keyboard stays in the field: typing asks the owner to filter, the
// arrows move the selection (no wrap), Return chooses the selected row and
// Escape closes. Hovering a row selects it; a click chooses it. A mouse
// press anywhere outside the panel closes it and still reaches its target.
// Main thread.

#include "ui/PaletteCommand.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace vesk {

class CommandPalettePanelDelegate
{
public:
    virtual ~CommandPalettePanelDelegate() = default;
    virtual void filterCommands(const QString &query) = 0;
    virtual void chooseCommand(int index) = 0;
};

class CommandPaletteRowView;

class CommandPalettePanel final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 560;
    static constexpr int kTopOffset = 80;
    static constexpr int kRowHeight = 36;
    static constexpr int kMaxVisibleRows = 8;
    static constexpr int kSearchHeight = 48;
    // The panel's height for a number of rows, in points.
    [[nodiscard]] static double heightFor(int rowCount);

    explicit CommandPalettePanel(QWidget *window);
    ~CommandPalettePanel() override;

    void setPaletteDelegate(CommandPalettePanelDelegate *delegate) { m_delegate = delegate; }

    void reloadRows(const QList<PaletteCommand> &commands);
    // Shows the panel over its window with an empty field and the first
    // row selected.
    void present();
    void dismiss();
    [[nodiscard]] bool isShown() const { return m_shown; }

    enum class Direction { down, up };
    void moveSelection(Direction direction);
    void hoverRow(int index);

    [[nodiscard]] int selectedIndex() const { return m_selectedIndex; }
    [[nodiscard]] int rowCount() const { return m_rowCount; }
    [[nodiscard]] double panelHeight() const { return heightFor(m_rowCount); }
    [[nodiscard]] QLineEdit *searchField() const { return m_field; }
    [[nodiscard]] QScrollArea *scrollArea() const { return m_scroll; }
    [[nodiscard]] QWidget *separatorLine() const { return m_separator; }
    [[nodiscard]] QList<CommandPaletteRowView *> rows() const { return m_rows; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void syncSelection();
    void place();

    CommandPalettePanelDelegate *m_delegate = nullptr;
    QLabel *m_icon;
    QLineEdit *m_field;
    QWidget *m_separator;
    QScrollArea *m_scroll;
    QWidget *m_list;
    QVBoxLayout *m_listLayout;
    QList<CommandPaletteRowView *> m_rows;
    int m_selectedIndex = 0;
    int m_rowCount = 0;
    bool m_shown = false;
    bool m_watchingClicks = false;
};

// One result: symbol, title, the category in a pill and the shortcut.
class CommandPaletteRowView final : public QWidget
{
    Q_OBJECT
public:
    explicit CommandPaletteRowView(QWidget *parent = nullptr);
    void configure(const PaletteCommand &command);

    std::function<void()> onClick;
    std::function<void()> onHover;

    [[nodiscard]] const PaletteCommand &command() const { return m_command; }
    [[nodiscard]] bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    [[nodiscard]] bool isHovered() const { return m_hovered; }
    [[nodiscard]] bool showsShortcut() const { return !m_command.shortcut.isEmpty(); }
    // Where the shortcut is drawn; kept (at least 36 wide) when empty.
    [[nodiscard]] QRect shortcutRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    PaletteCommand m_command;
    bool m_selected = false;
    bool m_hovered = false;
};

} // namespace vesk
