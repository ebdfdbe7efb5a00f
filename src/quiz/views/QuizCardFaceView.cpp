/*
 * Draws one quiz card of any type, with its answer hidden or revealed. setContent rebuilds the
 * whole widget tree for the card's type, sorting widgets into those shown only when revealed and
 * those shown only before; applyState then sets visibility, option colours, gaps and masks from
 * m_revealed and m_selected. Occlusion images are read on a worker, and a generation number drops
 * a result that arrives after the card has changed. Ordering cards keep a list of item indexes and
 * rebuild their rows after each move or change of state. The helpers at the top supply the labels,
 * badges and image loading.
 */
#include "quiz/views/QuizCardFaceView.h"

#include "ui/HexColor.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "quiz/views/QuizMarkdownLabel.h"
#include "quiz/views/QuizSpring.h"
#include "platform/core/WorkerPool.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <random>

namespace vesk {

namespace {

// Decoding stops beyond these: a card's image is shown at most 300 points
// high, and a hostile file must not make us allocate gigabytes.
constexpr int maxImageSide = 12000;
// Applies on top of the side limit. An image of 12000 by 12000 passes that one but needs about 549
// MB at four bytes a pixel, so reading it fails.
constexpr int imageAllocationLimitMB = 256;

// Matches a gap such as {{c1::Paris::city}} and captures the answer, here Paris. The capture is
// lazy, so it ends at the first further pair of colons and the hint after it is dropped. An answer
// with a closing brace in it does not match and stays as typed.
const QRegularExpression &clozeGap()
{
    static const QRegularExpression re(QStringLiteral(R"(\{\{c\d+::([^}]*?)(?:::[^}]*)?\}\})"));
    return re;
}

QColor quaternary() { return style::primary(0.2); }
QColor systemBlue() { return QColor(0, 122, 255); }

QLabel *plainLabel(const QString &text, qreal size, const QColor &color, QWidget *parent,
                   QFont::Weight weight = QFont::Normal)
{
    auto *label = new QLabel(parent);
    // Plain text, so angle brackets in a path or caption are shown and not read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    QFont font = style::systemFont(size, weight);
    font.setPointSizeF(size);
    label->setFont(font);
    QPalette p = label->palette();
    // Set for all three groups, so the colour stays the same when the window loses focus or the
    // label is disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::WindowText, color);
    label->setPalette(p);
    // Inside the review's scroll area the inherited role would be Text.
    label->setForegroundRole(QPalette::WindowText);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

// A card text as the chat draws it: Markdown with its math.
QuizMarkdownLabel *richLabel(const QString &markdown, qreal size, const QColor &color, QWidget *parent)
{
    auto *label = new QuizMarkdownLabel(parent);
    QPalette p = label->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        p.setColor(group, QPalette::WindowText, color);
    label->setPalette(p);
    label->setPointSize(size);
    label->setMarkdown(markdown);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

QLabel *captionLabel(const QString &text, QWidget *parent)
{
    QLabel *label = plainLabel(text.toUpper(), 11, style::secondaryText(), parent, QFont::DemiBold);
    // Starts from the label's own font, so the size and weight set by plainLabel are kept.
    QFont font = label->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    label->setFont(font);
    return label;
}

// A 1-point rule in the primary colour at 0.06.
class Divider final : public QWidget
{
public:
    explicit Divider(QWidget *parent) : QWidget(parent)
    {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), style::primary(0.06)); }
};

// A number in a tinted circle.
class NumberBadge final : public QWidget
{
public:
    // The number is painted and not held in a label, so visibleTexts has to ask for it through
    // number().
    NumberBadge(int number, int side, qreal fontSize, QWidget *parent)
        : QWidget(parent), m_number(number), m_fontSize(fontSize)
    {
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(style::primary(0.05));
        p.drawEllipse(rect());
        QFont font = style::systemFont(m_fontSize, QFont::DemiBold);
        font.setPointSizeF(m_fontSize);
        p.setFont(font);
        p.setPen(style::secondaryText());
        p.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
    }

public:
    [[nodiscard]] int number() const { return m_number; }

private:
    int m_number;
    qreal m_fontSize;
};

// Large rows serve the correct order of an ordering card, small ones the legend of an occlusion
// card.
QWidget *numberedRow(int number, const QString &text, bool large, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QStringLiteral("numberedRow"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(large ? 10 : 6);
    layout->addWidget(new NumberBadge(number, large ? 22 : 18, large ? 12 : 11, row), 0, Qt::AlignVCenter);
    layout->addWidget(richLabel(text, large ? 15 : 14, style::primaryText(), row), 1);
    return row;
}

// The order an ordering card's items are first shown in: the card's own
// (the same each time it comes up), never already the right one.
QList<int> shuffledOrder(const QuizContent &content, int count)
{
    QList<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    // Seeded from the content's hash, cut to 32 bits, so equal hashes give the same shuffle.
    std::mt19937 random(quint32(qHash(content)));
    std::shuffle(order.begin(), order.end(), random);
    // A shuffle that ends up sorted is turned by one place: 0, 1, 2 becomes 1, 2, 0. With fewer
    // than two items there is no other order, so the list is returned as it is.
    if (count >= 2 && std::is_sorted(order.begin(), order.end()))
        std::rotate(order.begin(), order.begin() + 1, order.end());
    return order;
}

QuizMarkdownLabel *questionLabel(const QString &markdown, QWidget *parent)
{
    auto *label = new QuizMarkdownLabel(parent);
    label->setObjectName(QStringLiteral("questionText"));
    label->setMarkdown(markdown);
    return label;
}

// Reads the rendered document, so the result has no Markdown signs such as the stars around bold
// text.
QString markdownPlainText(const QuizMarkdownLabel *label) { return label->document()->toPlainText().trimmed(); }

} // namespace

QColor quizGreen() { return colorFromHex(QStringLiteral("199d00")); }
QColor quizRed() { return colorFromHex(QStringLiteral("ff375b")); }

// Replaces every gap in one pass. "Capital: {{c1::Paris}}" becomes "Capital: `___`" while hidden
// and "Capital: **Paris**" once revealed. Text without gaps comes back unchanged.
QString clozeMarkdown(const QString &text, bool revealed)
{
    QString out = text;
    out.replace(clozeGap(), revealed ? QStringLiteral("**\\1**") : QStringLiteral("`___`"));
    return out;
}

// Before a pick nothing is coloured. With option 2 picked and 0 correct, option 0 is correct, 2 is
// wrong and 1 stays neutral. The correct test comes first, so a right pick is not marked wrong. If
// correctIndex fits no option, the pick is wrong and nothing is shown as correct.
ChoiceOptionState choiceOptionState(int option, std::optional<int> picked, qint64 correctIndex)
{
    if (!picked)
        return ChoiceOptionState::neutral;
    if (option == correctIndex)
        return ChoiceOptionState::correct;
    if (option == *picked)
        return ChoiceOptionState::wrong;
    return ChoiceOptionState::neutral;
}

QRectF occlusionMaskRect(const QMap<QString, double> &mask)
{
    auto read = [&mask](const char *key) {
        const double v = mask.value(QString::fromLatin1(key), 0.0);
        return std::isfinite(v) ? v : 0.0;
    };
    const double x = read("x"), y = read("y");
    const double w = std::max(0.0, read("w")), h = std::max(0.0, read("h"));
    // Clip to the image; a mask outside it has no area.
    const QRectF clipped = QRectF(x, y, w, h).intersected(QRectF(0, 0, 1, 1));
    return clipped.isValid() ? clipped : QRectF();
}

// Runs on a worker thread and touches no widget. Every failure gives a null image, which callers
// show as not found: an empty path, an unreadable file, or an image above the limits.
QImage loadOcclusionImage(const QString &path)
{
    if (path.isEmpty())
        return {};
    QImageReader reader(path);
    // The limit is a static setting in Qt, so it holds for the other image readers in the process
    // too.
    reader.setAllocationLimit(imageAllocationLimitMB);
    // Applies the orientation stored in the file, so a photo taken sideways comes out upright.
    reader.setAutoTransform(true);
    // Asks for the size before decoding, so an oversized image is turned down without allocating
    // its pixels. A format that cannot tell its size in advance is turned down as well.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() <= 0 || size.height() <= 0 || size.width() > maxImageSide
        || size.height() > maxImageSide)
        return {};
    QImage image;
    if (!reader.read(&image) || image.isNull() || image.height() <= 0 || image.width() <= 0)
        return {};
    return image;
}

// --- choice option

QuizChoiceOption::QuizChoiceOption(int index, const QString &text, QWidget *parent)
    : QWidget(parent), m_index(index)
{
    setObjectName(QStringLiteral("choiceOption"));
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the widget when the mouse enters or leaves.
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(18, 18);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_text = richLabel(text, 15, style::primaryText(), this);
    m_text->setObjectName(QStringLiteral("choiceText"));
    row->addWidget(m_text, 1);
    refreshIcon();
}

// The icon is a pixmap made for one state, so it has to be made again here, while update repaints
// the fill and border.
void QuizChoiceOption::setState(ChoiceOptionState state)
{
    if (state == m_state)
        return;
    m_state = state;
    refreshIcon();
    update();
}

QString QuizChoiceOption::symbolName() const
{
    switch (m_state) {
    case ChoiceOptionState::correct:
        return QStringLiteral("checkmark.circle.fill");
    case ChoiceOptionState::wrong:
        return QStringLiteral("xmark.circle.fill");
    case ChoiceOptionState::neutral:
        break;
    }
    return QStringLiteral("circle");
}

QString QuizChoiceOption::text() const { return markdownPlainText(m_text); }

void QuizChoiceOption::refreshIcon()
{
    const QColor color = m_state == ChoiceOptionState::correct ? quizGreen()
                         : m_state == ChoiceOptionState::wrong ? quizRed()
                                                               : quaternary();
    // Drawn for the current device pixel ratio, so it stays sharp on dense screens.
    m_icon->setPixmap(symbols::pixmap(symbolName(), color, 18, devicePixelRatioF()));
}

// Affects the cursor, the hover tint and click; the state colours stay. The face turns it off for
// all options once one is picked.
void QuizChoiceOption::setPickable(bool pickable)
{
    if (pickable == m_pickable)
        return;
    m_pickable = pickable;
    setCursor(pickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

// The one place that emits clicked, so the checks hold for mouse releases and for direct calls
// alike.
void QuizChoiceOption::click()
{
    if (m_pickable && isEnabled())
        emit clicked(m_index);
}

void QuizChoiceOption::mouseReleaseEvent(QMouseEvent *event)
{
    // Released outside the option, the click is dropped, so a press can be taken back by dragging
    // away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        click();
}

void QuizChoiceOption::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void QuizChoiceOption::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

void QuizChoiceOption::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill, border;
    switch (m_state) {
    case ChoiceOptionState::correct:
    case ChoiceOptionState::wrong: {
        const QColor base = m_state == ChoiceOptionState::correct ? quizGreen() : quizRed();
        fill = base;
        fill.setAlphaF(0.08);
        border = base;
        border.setAlphaF(0.3);
        break;
    }
    case ChoiceOptionState::neutral:
        // The stronger tint is a sign that a click will work, so it needs both the hover and a
        // pickable option.
        fill = style::primary(m_hovered && m_pickable ? 0.06 : 0.03);
        border = style::primary(0.06);
        break;
    }
    // Moved in by half a pixel so that the one-pixel border lies inside the widget and its outer
    // half is not clipped.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(r, 10, 10);
    // Drawn last and one pixel further in, so the ring lies over the border and inside the widget.
    if (hasFocus()) {
        p.setPen(QPen(style::accent(0.6), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 9, 9);
    }
}

// --- occlusion image

QuizOcclusionImage::QuizOcclusionImage(QImage image, OcclusionContent content, QWidget *parent)
    : QWidget(parent), m_image(std::move(image)), m_content(std::move(content))
{
    setObjectName(QStringLiteral("occlusionImage"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void QuizOcclusionImage::setRevealed(bool revealed)
{
    // Animates the maskOpacity property by name, so renaming the property breaks the fade.
    animateSpring(this, "maskOpacity", revealed ? 0.0 : 1.0, quiz_springs::reveal);
}

void QuizOcclusionImage::setMaskOpacity(qreal opacity)
{
    // Clamped because a spring can run past its end value, and a painter's opacity must lie
    // between 0 and 1.
    m_maskOpacity = std::clamp(opacity, 0.0, 1.0);
    update();
}

// The width is first limited to what maxHeight allows, then turned into a height. A 1000 by 500
// image has aspect 2, so a width of 400 gives 200 when that is within maxHeight. A null image
// takes no height.
int QuizOcclusionImage::heightForWidth(int width) const
{
    if (m_image.isNull())
        return 0;
    const double aspect = double(m_image.width()) / m_image.height();
    const double w = std::min(double(width), maxHeight * aspect);
    return int(std::ceil(w / aspect));
}

QSize QuizOcclusionImage::sizeHint() const
{
    // At least 300 wide, so the hint is useful before the first layout, when the width may still
    // be small.
    const int w = std::max(width(), 300);
    return {w, heightForWidth(w)};
}

// Also limited by the widget's real height, which a layout may make smaller than heightForWidth
// asks for. The image then shrinks in both directions and keeps its aspect, staying at the top
// left. Masks are placed against this rectangle, so they stay on the image.
QRectF QuizOcclusionImage::imageRect() const
{
    if (m_image.isNull())
        return {};
    const double aspect = double(m_image.width()) / m_image.height();
    double w = width();
    double h = w / aspect;
    if (h > std::min<double>(height(), maxHeight)) {
        h = std::min<double>(height(), maxHeight);
        w = h * aspect;
    }
    return {0, 0, w, h};
}

void QuizOcclusionImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = imageRect();
    p.drawImage(area, m_image);
    // Once the masks have faded out completely, only the image is left to draw.
    if (m_maskOpacity <= 0)
        return;
    p.setOpacity(m_maskOpacity);
    QFont font = style::systemFont(11, QFont::DemiBold);
    font.setPointSizeF(11);
    for (int i = 0; i < m_content.masks.size(); ++i) {
        const QRectF f = occlusionMaskRect(m_content.masks.at(i));
        if (f.isEmpty())
            continue;
        // Turns fractions into widget pixels. In an area 400 wide, x 0.25 and width 0.5 give a
        // mask from 100 to 300.
        const QRectF r(area.x() + f.x() * area.width(), area.y() + f.y() * area.height(), f.width() * area.width(),
                       f.height() * area.height());
        QColor blue = systemBlue();
        blue.setAlphaF(0.7);
        p.setPen(Qt::NoPen);
        p.setBrush(blue);
        p.drawRoundedRect(r, 4, 4);
        // Gives an empty text for a mask beyond the end of the labels; such a mask is drawn as a
        // bare cover.
        const QString label = m_content.labels.value(i);
        if (label.isEmpty())
            continue;
        // One line, shrinking to 0.6 of its size before it is cut.
        const QRectF inner = r.adjusted(2, 2, -2, -2);
        QFont f2 = font;
        // Steps down until the label fits. If it is 100 wide at full size and 82 is free, the
        // widths tried are about 100, 95, 90, 85 and 80, so it stops at 0.8, or 8.8 points. If
        // nothing fits, the last size tried is kept and the text is elided.
        for (qreal scale = 1.0; scale >= 0.6; scale -= 0.05) {
            f2.setPointSizeF(11 * scale);
            if (QFontMetricsF(f2).horizontalAdvance(label) <= inner.width())
                break;
        }
        p.setFont(f2);
        p.setPen(Qt::white);
        const QString shown = QFontMetricsF(f2).elidedText(label, Qt::ElideRight, inner.width());
        p.drawText(inner, Qt::AlignCenter | Qt::TextSingleLine, shown);
    }
}

// --- the face

QuizCardFaceView::QuizCardFaceView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("cardFace"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Builds the default content, so the members match the widgets before the first setContent.
    rebuild();
}

// Leaves m_revealed and m_selected alone, so a new card takes over the state of the last one until
// the caller resets it. The rebuild happens even when the content is the same.
void QuizCardFaceView::setContent(const QuizContent &content)
{
    m_content = content;
    rebuild();
}

// Keeps the widgets and only changes their state, so the user's order on an ordering card survives
// the reveal.
void QuizCardFaceView::setRevealed(bool revealed)
{
    if (revealed == m_revealed)
        return;
    m_revealed = revealed;
    applyState();
}

// Colours the options and locks them, but does not reveal the explanation; that follows m_revealed
// alone.
void QuizCardFaceView::setSelectedChoiceIndex(std::optional<int> index)
{
    if (index == m_selected)
        return;
    m_selected = index;
    applyState();
}

// The pointers and lists below refer to widgets in the column, so they must be reset together with
// it. The cached image and running watchers are kept: the cache can serve the next card, and the
// generation number takes care of late results.
void QuizCardFaceView::clear()
{
    QLayoutItem *item;
    auto *column = static_cast<QVBoxLayout *>(layout());
    while ((item = column->takeAt(0))) {
        if (QWidget *w = item->widget())
            delete w;
        else if (QLayout *l = item->layout())
            delete l;
        delete item;
    }
    m_question = nullptr;
    m_revealedOnly.clear();
    m_hiddenOnly.clear();
    m_options.clear();
    m_order.clear();
    m_orderingList = nullptr;
    m_occlusion = nullptr;
    m_imageSlot = nullptr;
    m_loadingImage = false;
}

void QuizCardFaceView::rebuild()
{
    clear();
    // Makes any image read still running for the previous card out of date.
    ++m_generation;
    auto *column = static_cast<QVBoxLayout *>(layout());
    // Wraps a widget in a box with its own margins, for gaps that differ from the column's even
    // spacing. The box and not the widget goes into the column and the lists, so hiding it removes
    // the gap as well.
    auto spaced = [this](QWidget *w, int above, int below = 0) {
        auto *box = new QWidget(this);
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(0, above, 0, below);
        l->setSpacing(0);
        w->setParent(box);
        l->addWidget(w);
        return box;
    };

    switch (m_content.type()) {
    case QuizType::flashcard: {
        const auto &card = *m_content.as<FlashcardContent>();
        column->setSpacing(0);
        m_question = questionLabel(card.front, this);
        column->addWidget(m_question);
        auto *divider = spaced(new Divider(this), 20, 20);
        auto *caption = spaced(captionLabel(QStringLiteral("Answer"), this), 0, 8);
        caption->setObjectName(QStringLiteral("answerCaption"));
        auto *back = questionLabel(card.back, this);
        back->setObjectName(QStringLiteral("backText"));
        for (QWidget *w : {divider, caption, static_cast<QWidget *>(back)}) {
            column->addWidget(w);
            // The divider and caption are hidden along with the back, so the front stands alone
            // until the reveal.
            m_revealedOnly.append(w);
        }
        break;
    }
    case QuizType::cloze: {
        const auto &card = *m_content.as<ClozeContent>();
        column->setSpacing(10);
        // Built with the gaps closed in any case; applyState at the end sets the text again to
        // suit m_revealed.
        m_question = questionLabel(clozeMarkdown(card.text, false), this);
        column->addWidget(m_question);
        if (card.hint) {
            QuizMarkdownLabel *hint = richLabel(QStringLiteral("Hint: ") + *card.hint, 13, style::tertiaryText(), this);
            hint->setObjectName(QStringLiteral("hintLabel"));
            column->addWidget(hint);
            // The hint is of use only before the answer is shown, so it goes away on reveal.
            m_hiddenOnly.append(hint);
        }
        break;
    }
    case QuizType::choice: {
        const auto &card = *m_content.as<ChoiceContent>();
        column->setSpacing(14);
        m_question = questionLabel(card.question, this);
        column->addWidget(spaced(m_question, 0, 4));
        for (int i = 0; i < card.choices.size(); ++i) {
            auto *option = new QuizChoiceOption(i, card.choices.at(i), this);
            // Passes the option's index on through the face's own signal. The pick is not stored
            // here; it takes effect when the owner calls setSelectedChoiceIndex.
            connect(option, &QuizChoiceOption::clicked, this, &QuizCardFaceView::choicePicked);
            column->addWidget(option);
            m_options.append(option);
        }
        if (card.explanation) {
            auto *divider = spaced(new Divider(this), 4);
            QuizMarkdownLabel *text = richLabel(*card.explanation, 14, style::secondaryText(), this);
            text->setObjectName(QStringLiteral("explanationLabel"));
            auto *explanation = spaced(text, 4);
            for (QWidget *w : {divider, explanation}) {
                column->addWidget(w);
                // Shown by the reveal and not by the pick, so a card can have coloured options and
                // no explanation yet.
                m_revealedOnly.append(w);
            }
        }
        break;
    }
    case QuizType::matching: {
        const auto &card = *m_content.as<MatchingContent>();
        column->setSpacing(10);
        column->addWidget(spaced(captionLabel(QStringLiteral("Match the pairs"), this), 0, 4));
        for (const MatchingContent::Pair &pair : card.pairs) {
            auto *row = new QWidget(this);
            row->setObjectName(QStringLiteral("matchingRow"));
            auto *layout = new QHBoxLayout(row);
            layout->setContentsMargins(0, 4, 0, 4);
            QuizMarkdownLabel *left = richLabel(pair.left, 15, style::primaryText(), row);
            left->setObjectName(QStringLiteral("leftText"));
            layout->addWidget(left, 1);
            auto *arrow = new QLabel(row);
            arrow->setPixmap(symbols::pixmap(QStringLiteral("arrow.right"), style::tertiaryText(), 11,
                                             devicePixelRatioF()));
            arrow->setObjectName(QStringLiteral("matchArrow"));
            layout->addWidget(arrow, 0, Qt::AlignVCenter);
            QuizMarkdownLabel *right = richLabel(pair.right, 15, style::primaryText(), row);
            right->setObjectName(QStringLiteral("rightText"));
            layout->addWidget(right, 1);
            QLabel *unknown = plainLabel(QStringLiteral("???"), 15, quaternary(), row);
            unknown->setObjectName(QStringLiteral("unknownText"));
            layout->addWidget(unknown, 1);
            // The arrow and the right text change places with the question marks: one side is in
            // each list, so a row never shows both.
            m_revealedOnly << arrow << right;
            m_hiddenOnly << unknown;
            column->addWidget(row);
        }
        break;
    }
    case QuizType::ordering: {
        const auto &card = *m_content.as<OrderingContent>();
        column->setSpacing(10);
        m_question = questionLabel(card.prompt, this);
        column->addWidget(m_question);
        // The items to put in order, moved with the arrows; once revealed,
        // each place says whether it is right.
        m_order = shuffledOrder(m_content, int(card.items.size()));
        // Left empty here; applyState at the end of rebuild calls fillOrdering, which makes the
        // rows from m_order.
        m_orderingList = new QWidget(this);
        m_orderingList->setObjectName(QStringLiteral("orderingItems"));
        auto *items = new QVBoxLayout(m_orderingList);
        items->setContentsMargins(0, 4, 0, 0);
        items->setSpacing(6);
        column->addWidget(m_orderingList);
        auto *caption = spaced(captionLabel(QStringLiteral("Correct order"), this), 6);
        caption->setObjectName(QStringLiteral("correctOrderCaption"));
        column->addWidget(caption);
        m_revealedOnly.append(caption);
        auto *list = new QWidget(this);
        list->setObjectName(QStringLiteral("orderedList"));
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 4, 0, 0);
        rows->setSpacing(6);
        for (int i = 0; i < card.items.size(); ++i)
            rows->addWidget(numberedRow(i + 1, card.items.at(i), true, list));
        column->addWidget(list);
        // The caption and this list follow one more rule than the rest: fillOrdering hides them
        // again when the user's order is right.
        m_revealedOnly.append(list);
        break;
    }
    case QuizType::occlusion:
        column->setSpacing(12);
        buildOcclusion(*m_content.as<OcclusionContent>(), column);
        break;
    }
    // Shown now rather than at the layout's queued show, so what the face
    // shows is settled when this returns; applyState hides what it must.
    for (int i = 0; i < column->count(); ++i)
        if (QWidget *w = column->itemAt(i)->widget(); w && w->objectName() != QLatin1String("occlusionLabels"))
            w->show();
    // Runs last, because it needs the lists and pointers that the cases above have filled.
    applyState();
}

// The slot is put in the column at once and filled later, so the image lands above the labels
// however long the read takes.
void QuizCardFaceView::buildOcclusion(const OcclusionContent &occlusion, QVBoxLayout *column)
{
    m_imageSlot = new QWidget(this);
    m_imageSlot->setObjectName(QStringLiteral("imageSlot"));
    auto *slot = new QVBoxLayout(m_imageSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_imageSlot);

    bool anyLabel = false;
    for (const QString &label : occlusion.labels)
        anyLabel = anyLabel || !label.isEmpty();
    if (!occlusion.labels.isEmpty()) {
        auto *list = new QWidget(this);
        list->setObjectName(QStringLiteral("occlusionLabels"));
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 4, 0, 0);
        rows->setSpacing(4);
        // Empty labels get no row, but the numbers keep matching the masks.
        for (int i = 0; i < occlusion.labels.size(); ++i)
            if (!occlusion.labels.at(i).isEmpty())
                rows->addWidget(numberedRow(i + 1, occlusion.labels.at(i), false, list));
        column->addWidget(list);
        // A list without a single row is hidden for good and kept out of m_revealedOnly, or a
        // reveal would show it as an empty gap.
        if (anyLabel)
            m_revealedOnly.append(list);
        else
            list->hide();
    }

    const QString path = occlusion.imageURL;
    // Reuses the last image when the path is the same, so a card that comes back shows it without
    // a wait. A failed read is not reused, since its image is null; the file is tried again. On
    // this path imageLoaded runs within rebuild, before applyState.
    if (path == m_cachedImagePath && !m_cachedImage.isNull()) {
        imageLoaded(path, m_cachedImage);
        return;
    }
    m_loadingImage = true;
    // Copied into the handler, to be compared with the number that is current when the read ends.
    const int generation = m_generation;
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, generation, path] {
        // Comes before the check, so the watcher of an outdated read is deleted too. Deletion
        // waits for the event loop, so the result can still be taken below.
        watcher->deleteLater();
        if (generation != m_generation)
            return; // the card changed meanwhile
        imageLoaded(path, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(workerPool(), &loadOcclusionImage, path));
}

// Fills the slot with the image or with a note that names the path. It is reached from the cache
// or from a finished read of the current generation.
void QuizCardFaceView::imageLoaded(const QString &path, const QImage &image)
{
    m_loadingImage = false;
    if (!m_imageSlot)
        return;
    m_cachedImagePath = path;
    m_cachedImage = image;
    const auto *occlusion = m_content.as<OcclusionContent>();
    if (image.isNull() || !occlusion) {
        QLabel *missing = plainLabel(QStringLiteral("Image not found: ") + path, 13, style::tertiaryText(), m_imageSlot);
        missing->setObjectName(QStringLiteral("imageNotFound"));
        m_imageSlot->layout()->addWidget(missing);
        missing->show(); // now, not at the layout's queued show
    } else {
        m_occlusion = new QuizOcclusionImage(image, *occlusion, m_imageSlot);
        // Set directly and not animated, so a card that is already revealed does not flash its
        // masks.
        m_occlusion->setMaskOpacity(m_revealed ? 0 : 1);
        m_imageSlot->layout()->addWidget(m_occlusion);
        m_occlusion->show();
    }
    // Sent for a missing image as well, so a listener can count on it once per image that was
    // asked for and not outdated.
    emit contentLaidOut();
}

// Brings the existing widgets in line with m_revealed and m_selected. It may be called at any
// time, since each part checks that its widgets or content type are there.
void QuizCardFaceView::applyState()
{
    for (QWidget *w : std::as_const(m_revealedOnly))
        w->setVisible(m_revealed);
    for (QWidget *w : std::as_const(m_hiddenOnly))
        w->setVisible(!m_revealed);
    if (const auto *cloze = m_content.as<ClozeContent>(); cloze && m_question)
        m_question->setMarkdown(clozeMarkdown(cloze->text, m_revealed));
    if (const auto *choice = m_content.as<ChoiceContent>()) {
        for (QuizChoiceOption *option : std::as_const(m_options)) {
            option->setState(choiceOptionState(option->index(), m_selected, choice->correctIndex));
            // After the first pick all options are locked, the picked one included; resetting the
            // selection opens them again.
            option->setPickable(!m_selected.has_value());
        }
    }
    if (m_occlusion)
        m_occlusion->setRevealed(m_revealed);
    // Must come after the loops above: they show the correct order on every reveal, and
    // fillOrdering then hides it if the user's order is right.
    if (m_orderingList)
        fillOrdering();
    updateGeometry();
}

// Turns the indexes in m_order into texts, in the order the user has made. Other card types give
// an empty list.
QStringList QuizCardFaceView::orderingItems() const
{
    QStringList out;
    if (const auto *ordering = m_content.as<OrderingContent>())
        for (const int i : m_order)
            out << ordering->items.value(i);
    return out;
}

// Compares texts, so equal items may change places: with items a, b, a the order 2, 1, 0 is right.
// A card of another type is never right.
bool QuizCardFaceView::isOrderRight() const
{
    const auto *ordering = m_content.as<OrderingContent>();
    return ordering && orderingItems() == ordering->items;
}

// Takes an item out and puts it in at its new place. With m_order 2, 0, 1 a move from 0 to 1 gives
// 0, 2, 1. Nothing moves after the reveal, which keeps the marks true to the answer. On other card
// types m_order is empty, so the range check returns before fillOrdering is reached.
void QuizCardFaceView::moveOrderingItem(int from, int to)
{
    if (m_revealed || from < 0 || to < 0 || from >= m_order.size() || to >= m_order.size() || from == to)
        return;
    m_order.move(from, to);
    fillOrdering();
}

// Makes every row anew from m_order. It needs m_orderingList and an ordering card, and uses both
// without a check, so callers have to make sure of them.
void QuizCardFaceView::fillOrdering()
{
    const auto *ordering = m_content.as<OrderingContent>();
    auto *rows = static_cast<QVBoxLayout *>(m_orderingList->layout());
    while (QLayoutItem *item = rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Worked out once for the whole list; it decides below whether the correct order is worth
    // showing.
    const bool allRight = isOrderRight();
    for (int place = 0; place < m_order.size(); ++place) {
        // m_order holds item indexes, so place 0 with index 2 shows the third item beside the
        // number 1.
        const QString text = ordering->items.value(m_order.at(place));
        auto *row = new QWidget(m_orderingList);
        row->setObjectName(QStringLiteral("orderingRow"));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        layout->addWidget(new NumberBadge(place + 1, 22, 12, row), 0, Qt::AlignVCenter);
        QuizMarkdownLabel *label = richLabel(text, 15, style::primaryText(), row);
        label->setObjectName(QStringLiteral("orderingText"));
        layout->addWidget(label, 1);
        if (m_revealed) {
            // Right by text: two items may read the same.
            const bool right = text == ordering->items.value(place);
            auto *mark = new QLabel(row);
            mark->setObjectName(QStringLiteral("orderMark"));
            mark->setProperty("result", right ? QStringLiteral("right") : QStringLiteral("wrong"));
            mark->setPixmap(symbols::pixmap(right ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill"),
                                            right ? quizGreen() : quizRed(), 16, devicePixelRatioF()));
            layout->addWidget(mark, 0, Qt::AlignVCenter);
        } else {
            const auto arrow = [&](const char *name, const char *symbol, int to, const QString &tip) {
                auto *button = new QToolButton(row);
                button->setObjectName(QString::fromLatin1(name));
                button->setAutoRaise(true);
                button->setToolTip(tip);
                button->setIcon(QIcon(symbols::pixmap(QString::fromLatin1(symbol), style::secondaryText(), 12, devicePixelRatioF())));
                // The button at either end has no place to go to and is disabled, but it still
                // takes up room, so the rows stay aligned.
                button->setEnabled(to >= 0 && to < m_order.size());
                // The place is fixed in the handler, which holds because each fill makes new
                // buttons for the new order.
                connect(button, &QToolButton::clicked, this, [this, place, to] { moveOrderingItem(place, to); });
                layout->addWidget(button, 0, Qt::AlignVCenter);
            };
            arrow("moveUp", "chevron.up", place - 1, tr("Move up"));
            arrow("moveDown", "chevron.down", place + 1, tr("Move down"));
        }
        rows->addWidget(row);
        row->show();
    }
    // The right order is listed only where the one made differs.
    for (QWidget *w : std::as_const(m_revealedOnly))
        if (w->objectName() == QLatin1String("orderedList") || w->objectName() == QLatin1String("correctOrderCaption"))
            w->setVisible(m_revealed && !allRight);
}

// Lists what the face shows as text, including the numbers in badges. A hidden widget is skipped
// together with everything inside it, so answers do not appear before the reveal.
QStringList QuizCardFaceView::visibleTexts() const
{
    QStringList out;
    // Children in layout order: walk the tree depth first.
    std::function<void(const QWidget *)> walk = [&](const QWidget *parent) {
        for (QObject *child : parent->children()) {
            auto *w = qobject_cast<QWidget *>(child);
            // Asks whether the widget would be visible if the face were, so the result is the same
            // when the face itself is not on screen.
            if (!w || !w->isVisibleTo(this))
                continue;
            // Markdown labels are read through their document, which gives the text as displayed
            // and not its source.
            if (auto *md = qobject_cast<QuizMarkdownLabel *>(w))
                out << markdownPlainText(md);
            else if (auto *label = qobject_cast<QLabel *>(w); label && !label->text().isEmpty())
                out << label->text();
            else if (auto *badge = dynamic_cast<const NumberBadge *>(w); badge)
                out << QString::number(badge->number());
            walk(w);
        }
    };
    walk(this);
    return out;
}

} // namespace vesk
