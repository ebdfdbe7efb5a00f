#pragma once

// A popover for choosing a font family and a point size: "Font", a size
// field with a stepper (4 to 200, step 1), a search field and the list of
// installed families with a checkmark on the chosen one. It edits the
// family and size of whoever shows it (the fontChosen/sizeChanged signals
// and the setters). An overlay inside its parent, placed by the caller;
// an outside click or Escape closes it. Main thread.

#include <QStringList>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QToolButton;

namespace vesk {

class FontPickerPopover final : public QWidget
{
    Q_OBJECT
public:
    static constexpr double kMinimumSize = 4;
    static constexpr double kMaximumSize = 200;

    // `families` defaults to QFontDatabase::families().
    explicit FontPickerPopover(QWidget *parent, QStringList families = {});
    ~FontPickerPopover() override;

    // Families containing `search` (case-insensitive, not trimmed), in the
    // given order; all of them for an empty search.
    [[nodiscard]] static QStringList filterFamilies(const QStringList &families, const QString &search);
    [[nodiscard]] QStringList filteredFamilies() const { return filterFamilies(m_families, m_search); }

    [[nodiscard]] QString fontName() const { return m_fontName; }
    void setFontName(const QString &name);
    [[nodiscard]] double fontSize() const { return m_fontSize; }
    void setFontSize(double size);
    [[nodiscard]] QString searchText() const { return m_search; }
    void setSearchText(const QString &text);

    // The stepper: one point up or down, kept within 4 to 200.
    void stepUp();
    void stepDown();

    // Shown over the parent at `topLeft`; an outside press closes it.
    void popup(const QPoint &topLeft);

    [[nodiscard]] QLineEdit *sizeField() const { return m_sizeField; }
    [[nodiscard]] QLineEdit *searchField() const { return m_searchField; }
    [[nodiscard]] QListWidget *familyList() const { return m_list; }
    [[nodiscard]] QToolButton *stepUpButton() const { return m_up; }
    [[nodiscard]] QToolButton *stepDownButton() const { return m_down; }
    // The family whose row shows the checkmark; empty when none does.
    [[nodiscard]] QString checkedFamily() const;

signals:
    void fontNameChanged(const QString &name);
    void fontSizeChanged(double size);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuildList();
    void syncSizeField();

    QStringList m_families;
    QString m_fontName;
    double m_fontSize = 13;
    QString m_search;
    QLineEdit *m_sizeField;
    QToolButton *m_up;
    QToolButton *m_down;
    QLineEdit *m_searchField;
    QListWidget *m_list;
    bool m_watching = false;
};

} // namespace vesk
