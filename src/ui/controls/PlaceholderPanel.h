#pragma once

#include <QWidget>

namespace vesk {

// A quiet stand-in for a view another area provides later (library window,
// reader, chat, notes...): a symbol, a headline and a caption, centred.
class PlaceholderPanel final : public QWidget
{
    Q_OBJECT
public:
    PlaceholderPanel(const QString &symbol, const QString &headline, const QString &caption,
                     QWidget *parent = nullptr);
    [[nodiscard]] QString headline() const { return m_headline; }
    void setCaption(const QString &caption);
    void setHeadline(const QString &headline);
    void setSymbol(const QString &symbol);
    void setBackgroundRole(QPalette::ColorRole role) { m_role = role; update(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    QString m_headline;
    QString m_caption;
    QPalette::ColorRole m_role = QPalette::Base;
};

} // namespace vesk
