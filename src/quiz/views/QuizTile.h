#pragma once

// One row of a quiz card: an optional symbol and a text on a rounded
// rectangle with a fill and an inner border; clickable unless told not to.
// Choice options, matching items and ordering rows are tiles. Main thread.

#include <QColor>
#include <QMargins>
#include <QString>
#include <QWidget>

class QLabel;

namespace vesk {

class QuizTile final : public QWidget
{
    Q_OBJECT
public:
    struct Look
    {
        QString symbol; // none when empty
        QColor symbolColor;
        QColor fill = Qt::transparent;
        QColor border = Qt::transparent;
        qreal borderWidth = 0;
        qreal opacity = 1;
        bool operator==(const Look &) const = default;
    };

    QuizTile(const QString &text, qreal pointSize, QFont::Weight weight, QWidget *parent = nullptr);

    void setLook(const Look &look);
    [[nodiscard]] const Look &look() const { return m_look; }
    void setText(const QString &text);
    [[nodiscard]] QString text() const;
    // At most this many lines; 0 for no limit.
    void setMaximumLines(int lines);
    void setCornerRadius(qreal radius);
    void setPadding(const QMargins &padding);
    void setSymbolSize(qreal size);
    void setClickable(bool clickable);

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    [[nodiscard]] int textWidth(int width) const;
    [[nodiscard]] int textHeight(int width) const;

    QString m_text;
    QFont m_font;
    Look m_look;
    int m_maxLines = 0;
    qreal m_radius = 8;
    QMargins m_padding{10, 8, 10, 8};
    qreal m_symbolSize = 14;
    bool m_clickable = true;
};

// A plain button drawn as an optional symbol and a text in one colour; the
// whole row takes the click. The symbol can be scaled about its centre.
class QuizLabelButton final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal symbolScale READ symbolScale WRITE setSymbolScale)
public:
    explicit QuizLabelButton(QWidget *parent = nullptr);

    void setSymbol(const QString &symbol);
    [[nodiscard]] const QString &symbol() const { return m_symbol; }
    void setText(const QString &text);
    [[nodiscard]] const QString &text() const { return m_text; }
    void setColor(const QColor &color);
    [[nodiscard]] const QColor &color() const { return m_color; }
    void setTextFont(const QFont &font);
    void setSymbolFont(qreal size);
    [[nodiscard]] qreal symbolScale() const { return m_symbolScale; }
    void setSymbolScale(qreal scale);
    // A click as the mouse gives it; nothing while disabled.
    void click();

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_symbol;
    QString m_text;
    QColor m_color;
    QFont m_font;
    qreal m_symbolSize = 11;
    qreal m_symbolScale = 1;
};

} // namespace vesk
