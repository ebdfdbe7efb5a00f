/*
 * Builds the font popover and keeps its widgets in step with three values: family, size and search
 * text. User input and calling code go through the same setters, which store the value, update the
 * widgets and, for family and size, emit a signal only on a real change. The search text decides
 * which rows exist, and a flag on the row decides where the checkmark is drawn. While popped up,
 * the popover filters the whole application's events to notice outside presses and Escape.
 */
#include "ui/controls/FontPickerPopover.h"

#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <algorithm>

namespace vesk {

namespace {
// Each row carries its family name and its checked flag under these roles; the delegate draws the
// mark from the flag alone.
constexpr int kFamilyRole = Qt::UserRole + 1;
constexpr int kCheckedRole = Qt::UserRole + 2;

// The family name at the row's start, the checkmark at its end.
class FamilyRowDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        if (!index.data(kCheckedRole).toBool())
            return;
        // The mark is drawn over the finished row, 12 wide and starting 22 before the right edge:
        // with the edge at 200 it spans 178 to 190.
        const QRectF mark(option.rect.right() - 22, option.rect.center().y() - 6, 12, 12);
        symbols::paint(*painter, mark, QStringLiteral("checkmark"), style::accent(), 12);
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // Rows are at least 22 high, and higher if the base delegate asks for more.
        size.setHeight(std::max(size.height(), 22));
        return size;
    }
};
} // namespace

// An empty list selects the installed families, so a caller can't use one to show a picker without
// rows.
FontPickerPopover::FontPickerPopover(QWidget *parent, QStringList families)
    : QWidget(parent), m_families(families.isEmpty() ? QFontDatabase::families() : std::move(families))
{
    setObjectName(QStringLiteral("veskFontPicker"));
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor(0, 0, 0, 50));
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    setGraphicsEffect(shadow);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);

    auto *heading = new QLabel(QStringLiteral("Font"), this);
    heading->setFont(style::systemFont(13, QFont::DemiBold));
    column->addWidget(heading);

    auto *sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(6);
    sizeRow->addWidget(new QLabel(QStringLiteral("Size:"), this));
    m_sizeField = new QLineEdit(this);
    m_sizeField->setAccessibleName(QStringLiteral("Size"));
    m_sizeField->setFixedWidth(60);
    sizeRow->addWidget(m_sizeField);
    auto *stepper = new QVBoxLayout;
    stepper->setSpacing(0);
    m_up = new QToolButton(this);
    m_up->setArrowType(Qt::UpArrow);
    m_up->setFixedSize(18, 12);
    m_up->setAccessibleName(QStringLiteral("Increase size"));
    m_down = new QToolButton(this);
    m_down->setArrowType(Qt::DownArrow);
    m_down->setFixedSize(18, 12);
    m_down->setAccessibleName(QStringLiteral("Decrease size"));
    stepper->addWidget(m_up);
    stepper->addWidget(m_down);
    sizeRow->addLayout(stepper);
    sizeRow->addStretch(1);
    column->addLayout(sizeRow);

    m_searchField = new QLineEdit(this);
    m_searchField->setPlaceholderText(QStringLiteral("Search fonts..."));
    m_searchField->setClearButtonEnabled(true);
    column->addWidget(m_searchField);

    m_list = new QListWidget(this);
    m_list->setAlternatingRowColors(false);
    m_list->setUniformItemSizes(true);
    m_list->setItemDelegate(new FamilyRowDelegate(m_list));
    column->addWidget(m_list, 1);

    connect(m_up, &QToolButton::clicked, this, &FontPickerPopover::stepUp);
    connect(m_down, &QToolButton::clicked, this, &FontPickerPopover::stepDown);
    connect(m_searchField, &QLineEdit::textChanged, this, &FontPickerPopover::setSearchText);
    // editingFinished comes on Return or when the field loses focus, so half-typed numbers aren't
    // applied.
    connect(m_sizeField, &QLineEdit::editingFinished, this, [this] {
        // A size the locale cannot read leaves the size as it was; a typed
        // size is not limited (only the stepper keeps 4...200).
        bool ok = false;
        const double typed = QLocale().toDouble(m_sizeField->text().trimmed(), &ok);
        // Zero and negative numbers are refused like unreadable text, and the field goes back to
        // the current size.
        if (ok && typed > 0)
            setFontSize(typed);
        else
            syncSizeField();
    });
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        if (item)
            setFontName(item->data(kFamilyRole).toString());
    });

    // Both calls use the widgets created above, so they must come after them. The explicit hide()
    // further down keeps this child from appearing along with its parent before popup() is called.
    syncSizeField();
    rebuildList();
    resize(260, 340);
    hide();
}

FontPickerPopover::~FontPickerPopover()
{
    // qApp is null once the application object is gone, so it is tested before use.
    if (m_watching && qApp)
        qApp->removeEventFilter(this);
}

QStringList FontPickerPopover::filterFamilies(const QStringList &families, const QString &search)
{
    if (search.isEmpty())
        return families;
    QStringList out;
    for (const QString &family : families)
        if (family.contains(search, Qt::CaseInsensitive))
            out << family;
    return out;
}

void FontPickerPopover::setFontName(const QString &name)
{
    if (name == m_fontName)
        return;
    m_fontName = name;
    // The flags are changed in place without rebuilding the list, so the rows and the search stay
    // as they are. A name that has no row leaves none checked, but is still stored and announced.
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *item = m_list->item(i);
        const bool checked = item->data(kFamilyRole).toString() == m_fontName;
        item->setData(kCheckedRole, checked);
    }
    emit fontNameChanged(name);
}

void FontPickerPopover::setFontSize(double size)
{
    if (size == m_fontSize) {
        // The text can differ although the size doesn't, as when "13.0" is typed for 13. The field
        // is rewritten, but no signal is sent.
        syncSizeField();
        return;
    }
    m_fontSize = size;
    syncSizeField();
    emit fontSizeChanged(size);
}

void FontPickerPopover::setSearchText(const QString &text)
{
    if (text == m_search)
        return;
    // Stored before the field is touched: setText() emits textChanged, which calls this method
    // again, and that inner call must find the text unchanged and return.
    m_search = text;
    if (m_searchField->text() != text)
        m_searchField->setText(text);
    rebuildList();
}

// The clamp also pulls in a size typed beyond the range: from 300, a step up or down gives 200,
// and from 2 either gives 4.
void FontPickerPopover::stepUp() { setFontSize(std::clamp(m_fontSize + 1, kMinimumSize, kMaximumSize)); }
void FontPickerPopover::stepDown() { setFontSize(std::clamp(m_fontSize - 1, kMinimumSize, kMaximumSize)); }

// Shows up to six significant digits in the locale's format, without trailing zeros, so 13 appears
// as "13". Setting the text doesn't emit editingFinished, so this can't loop back into
// setFontSize().
void FontPickerPopover::syncSizeField() { m_sizeField->setText(QLocale().toString(m_fontSize, 'g', 6)); }

// Reads the rows and not m_fontName, so a chosen family that the search has filtered out gives an
// empty result.
QString FontPickerPopover::checkedFamily() const
{
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->data(kCheckedRole).toBool())
            return m_list->item(i)->data(kFamilyRole).toString();
    return QString();
}

void FontPickerPopover::rebuildList()
{
    m_list->clear();
    const QFont rowFont = style::systemFont(13);
    for (const QString &family : filteredFamilies()) {
        auto *item = new QListWidgetItem(family, m_list);
        item->setFont(rowFont);
        item->setData(kFamilyRole, family);
        // clear() deleted the old rows with their flags, so the mark is worked out again from
        // m_fontName.
        const bool checked = family == m_fontName;
        item->setData(kCheckedRole, checked);
    }
}

void FontPickerPopover::popup(const QPoint &topLeft)
{
    move(topLeft);
    show();
    raise();
    m_searchField->setFocus(Qt::PopupFocusReason);
    // m_watching keeps a repeated popup() from installing the filter again.
    if (!m_watching && qApp) {
        qApp->installEventFilter(this);
        m_watching = true;
    }
}

bool FontPickerPopover::eventFilter(QObject *watched, QEvent *event)
{
    // Closing with Escape leaves the filter installed and m_watching set, so events that arrive
    // while the popover is hidden are passed on here.
    if (!isVisible())
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress) {
        auto *target = qobject_cast<QWidget *>(watched);
        // Presses can also be seen on their way to window objects, which are not widgets. The cast
        // gives null for those, and only a press on a widget outside the popover closes it.
        if (target && target != this && !isAncestorOf(target)) {
            hide();
            if (m_watching) {
                qApp->removeEventFilter(this);
                m_watching = false;
            }
        }
        // The press is not consumed, so the click that closes the popover still acts on what it
        // hit.
        return false;
    }
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        auto *target = qobject_cast<QWidget *>(watched);
        // Escape counts only when it is sent to the popover or a widget inside it. Returning true
        // then keeps the key from also reaching, say, an enclosing dialog.
        if (target && (target == this || isAncestorOf(target))) {
            hide();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FontPickerPopover::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The half-point inset centres the 1-point outline on whole pixels, inside the widget.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(shape, style::windowBackground());
    p.setPen(style::primary(0.12));
    p.drawPath(shape);
}

} // namespace vesk
