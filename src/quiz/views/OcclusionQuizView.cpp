/*
 * Shows an image under numbered covers that are clicked away, with a legend of the labels
 * uncovered so far. The constructor starts reading the image on a worker and returns; imageLoaded
 * later builds the image area or shows the missing text. A click travels from the area's
 * maskClicked to reveal, which records the mask, has the area fade it and rebuilds the legend. The
 * view's set of revealed masks is the record of progress, while the area keeps an opacity per mask
 * for painting and hit tests. Masks and labels are paired by index.
 */
#include "quiz/views/OcclusionQuizView.h"

#include "ui/VeskStyle.h"
#include "quiz/views/QuizCardFaceView.h"
#include "quiz/views/QuizSpring.h"
#include "quiz/views/QuizViewStyles.h"
#include "platform/core/WorkerPool.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// An absent key and a value that is NaN or infinite both read as 0, so neither reaches the painter
// or the hit test.
double maskValue(const QMap<QString, double> &mask, const char *key)
{
    const double v = mask.value(QString::fromLatin1(key), 0.0);
    return std::isfinite(v) ? v : 0.0;
}

} // namespace

OcclusionQuizView::OcclusionQuizView(OcclusionContent content, QSet<int> revealedMasks, QWidget *parent)
    : QWidget(parent), m_content(std::move(content)), m_revealed(std::move(revealedMasks))
{
    setObjectName(QStringLiteral("occlusionQuizView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    m_missing = quizLabel(tr("Image not found"), 12, QFont::Normal, style::tertiaryText(), this, false);
    m_missing->setObjectName(QStringLiteral("occlusionMissing"));
    m_missing->hide();
    column->addWidget(m_missing);

    m_legend = new QWidget(this);
    m_legend->setObjectName(QStringLiteral("occlusionLegend"));
    m_legendLayout = new QVBoxLayout(m_legend);
    m_legendLayout->setContentsMargins(0, 0, 0, 0);
    m_legendLayout->setSpacing(3);
    column->addWidget(m_legend);
    // Masks passed in as already revealed get their legend rows now, before the image has been
    // read.
    refreshLegend();

    // Read off the main thread; the view may be gone when it arrives.
    auto *watcher = new QFutureWatcher<QImage>(this);
    // Connected before setFuture, so that even a read that ends at once is reported.
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher] {
        imageLoaded(watcher->result());
        watcher->deleteLater();
    });
    // The path is copied into the task, which touches no member of the view.
    watcher->setFuture(QtConcurrent::run(workerPool(), loadOcclusionImage, m_content.imageURL));
}

// A null image stands for any failed read. m_area then stays null for good, which reveal allows
// for.
void OcclusionQuizView::imageLoaded(const QImage &image)
{
    m_loading = false;
    m_image = image;
    if (m_image.isNull()) {
        m_missing->show();
    } else {
        m_area = new OcclusionImageArea(m_image, m_content, m_revealed, this);
        connect(m_area, &OcclusionImageArea::maskClicked, this, &OcclusionQuizView::reveal);
        // Index 0 puts the image above the missing text and the legend, which were added first.
        static_cast<QVBoxLayout *>(layout())->insertWidget(0, m_area);
    }
    updateGeometry();
    emit imageReady();
}

// Repeats and indexes out of range are ignored. While the image is loading there is no area, so
// the mask is only recorded; imageLoaded hands m_revealed to the new area, which starts with that
// mask uncovered.
void OcclusionQuizView::reveal(int mask)
{
    if (mask < 0 || mask >= m_content.masks.size() || m_revealed.contains(mask))
        return;
    m_revealed.insert(mask);
    if (m_area)
        m_area->uncover(mask);
    refreshLegend();
}

// A covered mask shows its number, never its label: the label is the
// answer, named in the legend once the mask is uncovered.
QString OcclusionQuizView::maskText(int mask) const
{
    return mask >= 0 && mask < m_content.masks.size() ? QString::number(mask + 1) : QString();
}

QList<QPair<int, QString>> OcclusionQuizView::legendEntries() const { return m_legendEntries; }

// Rebuilds the rows from m_revealed, so they follow the label index and not the order of clicks.
// With labels A, empty, C and all three masks lifted, the rows are 1 A and 3 C: the empty label
// gets no row, yet the numbers still match the masks.
void OcclusionQuizView::refreshLegend()
{
    while (QLayoutItem *item = m_legendLayout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    m_legendEntries.clear();
    for (int i = 0; i < m_content.labels.size(); ++i) {
        const QString &label = m_content.labels.at(i);
        if (!m_revealed.contains(i) || label.isEmpty())
            continue;
        m_legendEntries.append({i + 1, label});
        auto *row = new QWidget(m_legend);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(5);
        QLabel *badge = quizLabel(QString::number(i + 1), 10, QFont::DemiBold, style::secondaryText(), row, false);
        badge->setAlignment(Qt::AlignCenter);
        badge->setFixedSize(16, 16);
        badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 8px;")
                                 .arg(style::primary(0.05).name(QColor::HexArgb)));
        h->addWidget(badge);
        h->addWidget(quizLabel(label, 12, QFont::Normal, QColor(), row), 1);
        m_legendLayout->addWidget(row);
    }
    m_legend->setVisible(!m_legendEntries.isEmpty());
}

// --- image area

OcclusionImageArea::OcclusionImageArea(QImage image, const OcclusionContent &content, const QSet<int> &revealed,
                                       QWidget *parent)
    : QWidget(parent), m_image(std::move(image))
{
    setObjectName(QStringLiteral("occlusionImageArea"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (int i = 0; i < content.masks.size(); ++i) {
        const QMap<QString, double> &m = content.masks.at(i);
        m_masks.append(QRectF(maskValue(m, "x"), maskValue(m, "y"), maskValue(m, "w"), maskValue(m, "h")));
        m_texts.append(QString::number(i + 1));
        // An entry in m_opacity means lifted or fading; a covered mask has none. Masks revealed
        // earlier start at 0 and do not fade.
        if (revealed.contains(i))
            m_opacity.insert(i, 0.0);
    }
}

// Fits to the width first, then to the height limit. A 1200 by 600 image in a width of 800 would
// be 400 high, above 300, so it becomes 600 by 300.
QSizeF OcclusionImageArea::fittedSize(qreal width) const
{
    if (m_image.isNull() || m_image.height() <= 0)
        return {};
    const qreal ratio = qreal(m_image.width()) / m_image.height();
    qreal w = std::max<qreal>(1, width);
    if (w / ratio > OcclusionQuizView::maxImageHeight)
        w = OcclusionQuizView::maxImageHeight * ratio;
    return {w, w / ratio};
}

QRectF OcclusionImageArea::imageRect() const { return QRectF(QPointF(0, 0), fittedSize(width())); }

int OcclusionImageArea::heightForWidth(int width) const { return int(std::ceil(fittedSize(width).height())); }

QSize OcclusionImageArea::sizeHint() const
{
    const QSizeF s = fittedSize(std::max(width(), 480));
    return {int(std::ceil(s.width())), int(std::ceil(s.height()))};
}

// Scales the fractions by the drawn image. On an image drawn 600 by 300, x 0.25, y 0.5, w 0.5, h
// 0.2 gives a rectangle at 150, 150 sized 300 by 60. A negative width or height is kept, so
// callers normalize the result.
QRectF OcclusionImageArea::maskRect(int mask) const
{
    if (mask < 0 || mask >= m_masks.size())
        return {};
    const QRectF image = imageRect();
    const QRectF &f = m_masks.at(mask);
    return {image.left() + f.x() * image.width(), image.top() + f.y() * image.height(), f.width() * image.width(),
            f.height() * image.height()};
}

// Walks backwards because paintEvent draws later masks over earlier ones. A fading mask already
// has an opacity entry, so clicks pass through it to a covered mask below.
int OcclusionImageArea::maskAt(const QPointF &point) const
{
    for (int i = int(m_masks.size()) - 1; i >= 0; --i)
        if (!m_opacity.contains(i) && maskRect(i).normalized().contains(point))
            return i;
    return -1;
}

void OcclusionImageArea::uncover(int mask)
{
    if (mask < 0 || mask >= m_masks.size() || m_opacity.contains(mask))
        return;
    // A time scale of 0 gives 0 ms, and the mask is then lifted without an animation.
    const int ms = int(std::lround(OcclusionQuizView::revealMs * springTimeScale()));
    if (ms <= 0) {
        m_opacity.insert(mask, 0.0);
        update();
        return;
    }
    // Entered before the fade starts, so a second call returns early and maskAt skips the mask
    // from now on.
    m_opacity.insert(mask, 1.0);
    auto *fade = new QVariantAnimation(this);
    fade->setDuration(ms);
    fade->setEasingCurve(QEasingCurve::OutQuad);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QVariantAnimation::valueChanged, this, [this, mask](const QVariant &v) {
        m_opacity.insert(mask, v.toReal());
        update();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void OcclusionImageArea::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(imageRect(), m_image);
    const QFont base = quizFont(10, QFont::DemiBold);
    for (int i = 0; i < m_masks.size(); ++i) {
        const qreal opacity = maskOpacity(i);
        // Normalized as in maskAt, so the painted cover and the clickable area agree.
        const QRectF r = maskRect(i).normalized();
        if (opacity <= 0 || r.isEmpty())
            continue;
        p.setOpacity(opacity);
        QPainterPath shape;
        shape.addRoundedRect(r, 4, 4);
        // Opaque: a see-through cover shows what it hides.
        p.fillPath(shape, quizSystemBlue());
        // One line; shrinks down to half its size when space is short.
        const QRectF textBox = r.adjusted(2, 2, -2, -2);
        const QString &text = m_texts.at(i);
        if (textBox.width() <= 0 || textBox.height() <= 0 || text.isEmpty())
            continue;
        QFont font = base;
        const qreal natural = QFontMetricsF(font).horizontalAdvance(text);
        // The factor is the free width over the needed width, held at 0.5 or more: 30 over 40
        // gives 0.75, 10 over 40 gives 0.5. Text that is still too wide is elided.
        if (natural > textBox.width())
            font.setPixelSize(std::max(5, int(base.pixelSize() * std::max(0.5, textBox.width() / natural))));
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(textBox, Qt::AlignCenter,
                   QFontMetricsF(font).elidedText(text, Qt::ElideRight, textBox.width()));
    }
}

void OcclusionImageArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        const int mask = maskAt(event->position());
        // Only reports the click; the cover lifts when the view's reveal calls back into uncover.
        if (mask >= 0)
            emit maskClicked(mask);
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace vesk
