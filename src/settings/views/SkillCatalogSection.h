#pragma once

// A titled section of the skills catalogue: the heading, a divider and a
// two-column grid of items in the order given. The items are handed in by
// the page, which keeps and reuses them. Main thread.

#include <QString>
#include <QWidget>

#include <vector>

class QGridLayout;
class QLabel;

namespace vesk {

class SkillCatalogItem;

class SkillCatalogSection final : public QWidget
{
    Q_OBJECT
public:
    SkillCatalogSection(const QString &title, QWidget *parent = nullptr);

    [[nodiscard]] QString title() const;
    [[nodiscard]] QLabel *titleLabel() const { return m_title; }
    // Lays the items out in rows of two, in this order (reparents them). It
    // does not show them: the page does, a few at a time.
    void setItems(const std::vector<SkillCatalogItem *> &items);
    [[nodiscard]] const std::vector<SkillCatalogItem *> &items() const { return m_items; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyStyle();

    QLabel *m_title = nullptr;
    QWidget *m_divider = nullptr;
    QGridLayout *m_grid = nullptr;
    std::vector<SkillCatalogItem *> m_items;
};

} // namespace vesk
