/*
 * Builds the common parts of a panel: a header with a wrapping title and a one-line subtitle, and
 * a centred placeholder with symbol, title and message. Both take their labels from
 * panelTextLabel(), which fixes plain text, font and colour. The header keeps the full subtitle
 * apart from the label and shortens it afresh whenever the text or the width changes.
 */
#include "quiz/views/CollectionPanelFrame.h"

#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"

#include <QFontMetrics>
#include <QLabel>
#include <QVBoxLayout>

namespace vesk {

QLabel *panelTextLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText); // shown verbatim
    label->setText(text);
    label->setFont(font);
    // WindowText is the palette role a QLabel draws its text with; the other roles keep their
    // values.
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

CollectionPanelHeader::CollectionPanelHeader(const QString &title, const QString &subtitle, QWidget *parent)
    : QWidget(parent), m_subtitleText(subtitle)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(2);
    m_title = panelTextLabel(title, style::systemFont(16, QFont::DemiBold), style::primaryText(), this);
    m_title->setWordWrap(true);
    m_subtitle = panelTextLabel(QString(), style::systemFont(11), style::secondaryText(), this);
    // Never asks for more width than it has: the elided text follows the panel.
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Holds one line of height even while the subtitle is empty, so the header does not jump when
    // text arrives.
    m_subtitle->setMinimumHeight(QFontMetrics(m_subtitle->font()).height());
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
    // Maximum keeps the header from growing past its size hint, leaving spare height to the rest
    // of the panel.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    elide();
}

QString CollectionPanelHeader::title() const { return m_title->text(); }

void CollectionPanelHeader::setSubtitle(const QString &subtitle)
{
    // The full text is stored, so a panel that widens later can show more of it again.
    m_subtitleText = subtitle;
    elide();
}

void CollectionPanelHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    elide();
}

// The 24 is the left and right margin of 12 each: a header 200 wide leaves 176 for the text. With
// no room, as before a layout has given it a width, the line is set whole. Line breaks become
// spaces to keep a single line, and only a shortened subtitle gets a tooltip, which shows the
// original with its breaks.
void CollectionPanelHeader::elide()
{
    const int room = qMax(0, width() - 24);
    QString line = m_subtitleText;
    line.replace(u'\n', u' ');
    m_subtitle->setText(room > 0 ? QFontMetrics(m_subtitle->font()).elidedText(line, Qt::ElideRight, room) : line);
    m_subtitle->setToolTip(m_subtitle->text() == line ? QString() : m_subtitleText);
}

CollectionPanelEmptyState::CollectionPanelEmptyState(const QString &symbol, const QString &title,
                                                     const QString &message, QWidget *parent)
    : QWidget(parent), m_symbol(symbol)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // Equal stretches here and at the end keep the group vertically centred at any height.
    column->addStretch(1);
    auto *image = new QLabel(this);
    image->setAlignment(Qt::AlignCenter);
    image->setPixmap(symbols::pixmap(symbol, style::tertiaryText(), 36, devicePixelRatioF()));
    column->addWidget(image);
    m_title = panelTextLabel(title, style::systemFont(15, QFont::DemiBold), style::secondaryText(), this);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    m_message = panelTextLabel(message, style::systemFont(13), style::tertiaryText(), this);
    m_message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_message->setWordWrap(true);
    m_message->setContentsMargins(24, 0, 24, 0);
    column->addWidget(m_message);
    column->addStretch(1);
}

QString CollectionPanelEmptyState::title() const { return m_title->text(); }
QString CollectionPanelEmptyState::message() const { return m_message->text(); }

// The parent, when given, owns and deletes the widget; with a null parent that falls to the
// caller.
CollectionPanelHeader *collectionPanelHeader(const QString &title, const QString &subtitle, QWidget *parent)
{
    return new CollectionPanelHeader(title, subtitle, parent);
}

CollectionPanelEmptyState *collectionPanelEmptyState(const QString &symbol, const QString &title,
                                                     const QString &message, QWidget *parent)
{
    return new CollectionPanelEmptyState(symbol, title, message, parent);
}

} // namespace vesk
