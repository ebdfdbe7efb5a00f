/*
 * Draws the drop box and turns a drop or a click into one call of the owner's callback with a list
 * of URLs. Dropped items are matched against the MIME types, once when the drag enters and again
 * when it is dropped. Files from the chooser go to the callback without that match; in the dialog
 * the name filters do the narrowing. The highlight is a single amount from 0 to 1, which the
 * animation moves and the painting code uses to mix idle and targeted colours.
 */
#include "ui/controls/DropZoneView.h"

#include <QDragEnterEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"

namespace vesk {
namespace {

// Blends linearly in each channel, alpha included: t = 0 gives a, t = 1 gives b, and channel
// values 0.2 and 0.6 at t = 0.5 give 0.4.
QColor mix(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t),
                            float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
}

bool typeMatches(const QMimeType &mime, const QString &wanted)
{
    if (wanted.endsWith(QLatin1String("/*")))
        return mime.name().startsWith(wanted.chopped(1));
    // True for the type itself and for types derived from it, so "text/plain" also takes source
    // code types that inherit from it.
    return mime.inherits(wanted);
}

} // namespace

QStringList DropZoneView::nameFilters(const QStringList &types)
{
    // The file dialog knows no "image/*": a family stands for every type
    // of it this desktop knows, by their name patterns.
    static const QMimeDatabase db;
    QStringList filters;
    QStringList everyPattern;
    for (const QString &type : types) {
        QStringList patterns;
        QString label;
        if (type.endsWith(QLatin1String("/*"))) {
            const QString family = type.chopped(2);
            for (const QMimeType &mime : db.allMimeTypes())
                if (mime.name().startsWith(family + u'/'))
                    patterns << mime.globPatterns();
            label = family.left(1).toUpper() + family.mid(1) + QStringLiteral(" files");
        } else {
            const QMimeType mime = db.mimeTypeForName(type);
            // A type name the database doesn't know is left out, not reported. A family without
            // known members ends the same way at the empty pattern check below.
            if (!mime.isValid())
                continue;
            patterns = mime.globPatterns();
            label = mime.comment();
        }
        patterns.removeDuplicates();
        patterns.sort();
        if (patterns.isEmpty())
            continue;
        filters << QStringLiteral("%1 (%2)").arg(label, patterns.join(u' '));
        everyPattern << patterns;
    }
    // A combined entry is only useful with two or more filters. It goes first, and patterns shared
    // by several types appear in it once.
    if (filters.size() > 1) {
        everyPattern.removeDuplicates();
        filters.prepend(QStringLiteral("All supported files (%1)").arg(everyPattern.join(u' ')));
    }
    return filters;
}

DropZoneView::DropZoneView(QStringList supportedTypes, QString label, QString icon,
                           std::function<void(const QList<QUrl> &)> onDrop, QWidget *parent)
    : QWidget(parent), m_types(std::move(supportedTypes)), m_label(std::move(label)), m_icon(std::move(icon)),
      m_onDrop(std::move(onDrop)), m_animation(new QVariantAnimation(this))
{
    setAcceptDrops(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(m_label);
    m_animation->setDuration(200);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    // A step of the animation just stores the amount and asks for a repaint; the colours are
    // computed from m_amount when they are needed.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_amount = v.toReal();
        update();
    });
}

QString DropZoneView::matchingType(const QUrl &file) const
{
    // The lookup below needs a path on disk, so a remote URL matches no type.
    if (!file.isLocalFile())
        return {};
    static const QMimeDatabase db;
    const QMimeType mime = db.mimeTypeForFile(file.toLocalFile());
    for (const QString &type : m_types)
        if (typeMatches(mime, type))
            return type;
    return {};
}

QList<QUrl> DropZoneView::acceptedFiles(const QMimeData *mime) const
{
    QList<QUrl> out;
    // Null data and data without URLs both give an empty list, so callers can pass on what the
    // event holds without checking it.
    if (!mime || !mime->hasUrls())
        return out;
    for (const QUrl &url : mime->urls())
        if (!matchingType(url).isEmpty())
            out.append(url);
    return out;
}

void DropZoneView::handleDrop(const QMimeData *mime)
{
    const QList<QUrl> files = acceptedFiles(mime);
    // Calling an empty std::function throws, hence the test of m_onDrop here and in chooseFiles().
    if (!files.isEmpty() && m_onDrop)
        m_onDrop(files);
}

void DropZoneView::chooseFiles()
{
    QList<QUrl> chosen;
    if (fileChooser) {
        chosen = fileChooser();
    } else {
        QFileDialog dialog(window());
        dialog.setFileMode(QFileDialog::ExistingFiles);
        dialog.setNameFilters(nameFilters(m_types));
        // Cancelling returns without a call to the owner. An empty result from fileChooser is
        // treated alike further down.
        if (dialog.exec() != QDialog::Accepted)
            return;
        chosen = dialog.selectedUrls();
    }
    if (!chosen.isEmpty() && m_onDrop)
        m_onDrop(chosen);
}

void DropZoneView::setTargeted(bool targeted)
{
    if (targeted == m_targeted)
        return;
    m_targeted = targeted;
    m_animation->stop();
    // Starting from the current amount avoids a jump when the direction changes midway: a drag
    // that leaves at 0.4 fades from 0.4 to 0, still over the full 200 ms.
    m_animation->setStartValue(m_amount);
    m_animation->setEndValue(targeted ? 1.0 : 0.0);
    m_animation->start();
}

// The idle border is the primary colour at 0.6 * 0.3 = 0.18.
QColor DropZoneView::borderColor() const { return mix(style::primary(0.6 * 0.3), style::accent(), m_amount); }
QColor DropZoneView::fillColor() const { return mix(style::accent(0.0), style::accent(0.05), m_amount); }

void DropZoneView::dragEnterEvent(QDragEnterEvent *event)
{
    // Leaving the event unaccepted refuses the drag, so the box lights up only when at least one
    // file would be taken.
    if (acceptedFiles(event->mimeData()).isEmpty())
        return;
    event->acceptProposedAction();
    setTargeted(true);
}

void DropZoneView::dragLeaveEvent(QDragLeaveEvent *) { setTargeted(false); }

void DropZoneView::dropEvent(QDropEvent *event)
{
    // Qt sends no leave event after a drop, so the highlight has to be cleared here too.
    setTargeted(false);
    event->acceptProposedAction(); // always reported as accepted
    handleDrop(event->mimeData());
}

void DropZoneView::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the box cancels the click, as with a button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        chooseFiles();
}

void DropZoneView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The 2-point stroke is centred on the path, so an inset of 1 keeps it inside the widget.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(box, 12, 12);
    p.fillPath(shape, fillColor());
    QPen dashed(borderColor(), 2);
    dashed.setDashPattern({4, 2}); // 8 on, 4 off at width 2
    p.setPen(dashed);
    p.drawPath(shape);

    const qreal midY = height() / 2.0;
    const QColor iconColor = mix(style::secondaryText(), style::accent(), m_amount);
    // The three rows are placed around the middle. At height 200, midY is 100: the icon takes 38
    // to 82, the label 94 to 114 and the hint 118 to 134.
    symbols::paint(p, QRectF(0, midY - 62, width(), 44), m_icon, iconColor, 40);
    QFont headline = style::mediumFont(13);
    headline.setWeight(QFont::DemiBold);
    p.setFont(headline);
    p.setPen(mix(style::secondaryText(), style::primaryText(), m_amount));
    p.drawText(QRectF(0, midY - 6, width(), 20), Qt::AlignCenter, m_label);
    QFont caption = font();
    caption.setPixelSize(11);
    p.setFont(caption);
    p.setPen(style::tertiaryText());
    p.drawText(QRectF(0, midY + 18, width(), 16), Qt::AlignCenter, QStringLiteral("or click to browse"));
}

} // namespace vesk
