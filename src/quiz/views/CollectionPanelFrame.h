#pragma once

// The heading and the empty state that every panel of the library window's
// collection pane opens with (quiz cards, statistics, notes). Free builders:
// they take only texts, hold no state and do nothing when clicked. Main
// thread.

#include <QString>
#include <QWidget>

class QLabel;

namespace vesk {

// Title over a one-line subtitle, leading edge, 12 at the sides, 8 above
// and below. The title wraps; the subtitle is cut with an ellipsis.
class CollectionPanelHeader final : public QWidget
{
    Q_OBJECT
public:
    CollectionPanelHeader(const QString &title, const QString &subtitle, QWidget *parent = nullptr);
    [[nodiscard]] QString title() const;
    // The whole subtitle, as given.
    [[nodiscard]] QString subtitle() const { return m_subtitleText; }
    void setSubtitle(const QString &subtitle);
    [[nodiscard]] QLabel *titleLabel() const { return m_title; }
    // The subtitle as drawn (elided to the width).
    [[nodiscard]] QLabel *subtitleLabel() const { return m_subtitle; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elide();
    QLabel *m_title;
    QLabel *m_subtitle;
    QString m_subtitleText;
};

// Symbol, semibold title and a wrapped, centred message, centred in all the
// room it is given.
class CollectionPanelEmptyState final : public QWidget
{
    Q_OBJECT
public:
    CollectionPanelEmptyState(const QString &symbol, const QString &title, const QString &message,
                              QWidget *parent = nullptr);
    [[nodiscard]] QString symbol() const { return m_symbol; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString message() const;
    [[nodiscard]] QLabel *titleLabel() const { return m_title; }
    [[nodiscard]] QLabel *messageLabel() const { return m_message; }

private:
    QString m_symbol;
    QLabel *m_title;
    QLabel *m_message;
};

// A plain-text label in one font and colour, the texts of the quiz panels.
[[nodiscard]] QLabel *panelTextLabel(const QString &text, const QFont &font, const QColor &color,
                                     QWidget *parent);

[[nodiscard]] CollectionPanelHeader *collectionPanelHeader(const QString &title, const QString &subtitle,
                                                           QWidget *parent = nullptr);
[[nodiscard]] CollectionPanelEmptyState *collectionPanelEmptyState(const QString &symbol, const QString &title,
                                                                   const QString &message, QWidget *parent = nullptr);

} // namespace vesk
