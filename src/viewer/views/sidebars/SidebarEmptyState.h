#pragma once

// The one form every sidebar's empty state takes: a symbol, a headline and
// a caption, centred in a column 12 points apart. Main thread.

#include <QWidget>

class QLabel;

namespace vesk {

class SidebarEmptyState final : public QWidget
{
    Q_OBJECT
public:
    SidebarEmptyState(const QString &symbol, const QString &title, const QString &caption, QWidget *parent = nullptr);
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString caption() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void applyColours();
    QString m_symbol;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_caption;
};

} // namespace vesk
