/*
 * Turns a list of image files into one PDF, with m_imageURLs as the sole record of the order.
 * Changes to that list end in rebuildRows(), which replaces the row widgets, so the index a row's
 * buttons carry stays right for as long as the row is shown. Thumbnails and sizes come back from
 * the worker pool into m_info, keyed by path, and go to the rows that show that path by then.
 * createPDF() is a coroutine that runs the save panel, then buildPDF() on a worker, then closes
 * the sheet. refresh() derives the visible state from the list, m_isCreating and m_errorMessage,
 * and has to follow a change to them.
 */
#include "pdftools/views/ImportSheet.h"

#include "ui/SymbolMap.h"
#include "ui/controls/DropZoneView.h"
#include "ui/controls/ProgressOverlay.h"
#include "ui/controls/Symbols.h"
#include "pdftools/views/ToolSheetStyle.h"
#include "platform/core/WorkerPool.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFError.h"
#include "platform/pdf/PDFPage.h"
#include "viewer/DocumentViewModel.h"

#include <QCoro/QCoroFuture>

#include <QFileInfo>
#include <QFrame>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace vesk {

namespace {

// In logical pixels; multiplied by the device pixel ratio wherever real pixels are counted.
constexpr int kThumbnailSide = 40;

QToolButton *iconButton(const QString &symbol, const QColor &color, int size, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setAutoRaise(true);
    b->setIcon(symbols::icon(symbol, color, size));
    b->setIconSize(QSize(size, size));
    // A click on an arrow or on the remove button leaves the keyboard focus where it was.
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Paints in device pixels throughout and sets the ratio on the pixmap last. At a ratio of 1.5 the
// pixmap is 60 pixels a side with corners of radius 6, and it still shows as 40 x 40 in the label.
QPixmap roundedThumbnail(const QImage &image, qreal dpr)
{
    const int side = int(std::ceil(kThumbnailSide * dpr));
    QPixmap out(side, side);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, side, side), 4 * dpr, 4 * dpr);
    p.setClipPath(clip);
    // Fills the square, cropping the longer side.
    const QImage scaled = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    // The offset is zero or negative, which centres the crop: a 200 x 100 image on a side of 40 is
    // scaled to 80 x 40 and drawn at x = -20, losing 20 pixels left and right.
    p.drawImage(QPointF((side - scaled.width()) / 2.0, (side - scaled.height()) / 2.0), scaled);
    // The painter has to let go of the pixmap before its ratio is changed and it is returned.
    p.end();
    out.setDevicePixelRatio(dpr);
    return out;
}

} // namespace

// --- ImageRow ---------------------------------------------------------------------------

ImageRow::ImageRow(const QUrl &file, int index, int count, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    m_thumbnail = new QLabel(this);
    m_thumbnail->setFixedSize(kThumbnailSide, kThumbnailSide);
    // Hidden until setInfo() brings an image, so the name starts at the left edge while the file
    // is being read.
    m_thumbnail->hide();
    row->addWidget(m_thumbnail);

    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    m_name = tool_style::label(file.fileName(), tool_style::caption(), style::primaryText(), this);
    m_size = tool_style::label(QString(), tool_style::caption2(), style::secondaryText(), this);
    m_size->hide();
    text->addWidget(m_name);
    text->addWidget(m_size);
    row->addLayout(text);
    row->addStretch(1);

    auto *arrows = new QVBoxLayout;
    arrows->setSpacing(2);
    m_up = iconButton(namedSymbol(u"chevron.up"), style::primaryText(), 10, this);
    m_down = iconButton(namedSymbol(u"chevron.down"), style::primaryText(), 10, this);
    m_up->setToolTip(QStringLiteral("Move up"));
    m_down->setToolTip(QStringLiteral("Move down"));
    // The first row can't go up and the last can't go down; a single row (index 0, count 1) has
    // both arrows off. The states are never updated later, because a change of order builds new
    // rows.
    m_up->setEnabled(index > 0);
    m_down->setEnabled(index < count - 1);
    arrows->addWidget(m_up);
    arrows->addWidget(m_down);
    row->addLayout(arrows);
    m_remove = iconButton(namedSymbol(u"xmark.circle"), style::secondaryText(), 14, this);
    m_remove->setToolTip(QStringLiteral("Remove"));
    row->addWidget(m_remove);

    connect(m_up, &QToolButton::clicked, this, &ImageRow::moveUp);
    connect(m_down, &QToolButton::clicked, this, &ImageRow::moveDown);
    connect(m_remove, &QToolButton::clicked, this, &ImageRow::remove);
}

// Thumbnail and size are shown independently: a file may have one without the other, and the part
// that is missing stays hidden.
void ImageRow::setInfo(const ImageRowInfo &info)
{
    m_thumbnail->setVisible(!info.thumbnail.isNull());
    if (!info.thumbnail.isNull())
        m_thumbnail->setPixmap(roundedThumbnail(info.thumbnail, devicePixelRatioF()));
    m_size->setVisible(info.pageSize.has_value());
    if (info.pageSize)
        m_size->setText(sizeText(*info.pageSize));
}

QString ImageRow::sizeText(QSizeF points)
{
    // Floors instead of rounding: 595.28 by 841.89 points reads "595 x 841".
    return QString::number(qint64(std::floor(points.width()))) + QStringLiteral(" x ") +
           QString::number(qint64(std::floor(points.height())));
}

// --- ImportSheet ----------------------------------------------------------------------

ImportSheet::ImportSheet(DocumentViewModel *viewModel, QWidget *parent)
    : QDialog(parent), m_viewModel(viewModel), m_body(new QStackedWidget(this))
{
    setObjectName(QStringLiteral("importSheet"));
    setWindowTitle(QStringLiteral("Create PDF from Images"));
    setFixedSize(kWidth, kHeight);
    auto *column = new QVBoxLayout(this);
    column->setSpacing(16);

    auto *header = new QVBoxLayout;
    header->setSpacing(8);
    auto *title =
        tool_style::label(QStringLiteral("Create PDF from Images"), tool_style::title3(), style::primaryText(), this);
    title->setAlignment(Qt::AlignCenter);
    auto *subtitle = tool_style::label(QStringLiteral("Add images to create a new PDF document. Drag to reorder."),
                                       tool_style::caption(), style::secondaryText(), this);
    subtitle->setAlignment(Qt::AlignCenter);
    header->addWidget(title);
    header->addWidget(subtitle);
    column->addLayout(header);

    m_dropZone = new DropZoneView({QStringLiteral("image/*")}, QStringLiteral("Drop images here"),
                                  namedSymbol(u"photo.on.rectangle"),
                                  [this](const QList<QUrl> &files) { addImages(files); }, m_body);
    m_dropZone->setFixedHeight(200);
    // The order of the two addWidget() calls on m_body matters: refresh() selects the drop zone as
    // index 0 and the list as index 1.
    m_body->addWidget(m_dropZone);

    auto *listBlock = new QWidget(m_body);
    auto *listColumn = new QVBoxLayout(listBlock);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    m_list = new QScrollArea(listBlock);
    m_list->setObjectName(QStringLiteral("imageList"));
    m_list->setFixedHeight(200);
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    // The alpha survives into the style sheet only through the HexArgb form, "#AARRGGBB"; the
    // plain name() would drop it and draw an opaque line.
    QColor border = style::secondaryText();
    border.setAlphaF(0.2f);
    m_list->setStyleSheet(QStringLiteral("QScrollArea#imageList { border: 1px solid %1; }")
                              .arg(border.name(QColor::HexArgb)));
    m_listContent = new QWidget(m_list);
    m_rowsLayout = new QVBoxLayout(m_listContent);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(4);
    // Keeps a short list at the top of the scroll area. Rows are inserted by index in front of
    // this stretch, so it remains the last item of the layout, and rows() has to skip it.
    m_rowsLayout->addStretch(1);
    m_list->setWidget(m_listContent);
    listColumn->addWidget(m_list);
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(8, 8, 8, 8);
    m_addMore = new QPushButton(symbols::icon(namedSymbol(u"plus"), style::accent(), 12), QStringLiteral("Add More"),
                                listBlock);
    m_addMore->setFlat(true);
    // Push buttons in a dialog are auto-default unless told otherwise, and one with the focus
    // would take Enter. Turning it off here and on Cancel leaves Enter to "Create PDF".
    m_addMore->setAutoDefault(false);
    m_addMore->setFont(tool_style::caption());
    footer->addWidget(m_addMore);
    footer->addStretch(1);
    m_count = tool_style::label(QString(), tool_style::caption2(), style::secondaryText(), listBlock);
    footer->addWidget(m_count);
    listColumn->addLayout(footer);
    m_body->addWidget(listBlock);
    column->addWidget(m_body);

    m_errorLabel = tool_style::label(QString(), tool_style::caption(), tool_style::red(), this, true);
    column->addWidget(m_errorLabel);
    column->addStretch(1);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addWidget(line);

    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setAutoDefault(false);
    m_createButton = new QPushButton(QStringLiteral("Create PDF"), this);
    m_createButton->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_createButton);
    column->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &ImportSheet::reject);
    connect(m_addMore, &QPushButton::clicked, this, &ImportSheet::addFromOpenPanel);
    // The task starts running on the click itself, up to its first suspension. Nothing is done
    // with its end here; createPDF() updates the sheet and emits creationFinished() on its own.
    connect(m_createButton, &QPushButton::clicked, this, [this] { QCoro::connect(createPDF(), this, [] {}); });
    // Comes last, as it touches the stack, the labels and the button made above.
    refresh();
}

// Escape, Cancel and the window's close button all arrive here, so this one check keeps the sheet
// open from the click on "Create PDF" until creation has ended. accept() doesn't pass through it.
void ImportSheet::reject()
{
    if (m_isCreating)
        return;
    QDialog::reject();
}

// The overlay is in no layout, so it has to be resized by hand to go on covering the sheet.
void ImportSheet::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (m_overlay)
        m_overlay->setGeometry(rect());
}

// Appends in the order given and keeps duplicates. Drops and the open panel both come through
// here; an empty list leaves the rows as they are.
void ImportSheet::addImages(const QList<QUrl> &files)
{
    if (files.isEmpty())
        return;
    m_imageURLs.append(files);
    rebuildRows();
}

void ImportSheet::addFromOpenPanel()
{
    OpenPanelRequest request;
    request.title = QStringLiteral("Add Images");
    request.mimeTypes = imageMimeTypes();
    addImages(dialogs.open(this, request));
}

// Index 0 has nothing above it and is turned away along with indexes outside the list, as
// swapItemsAt() requires both positions to exist.
void ImportSheet::moveUp(int index)
{
    if (index < 1 || index >= m_imageURLs.size())
        return;
    m_imageURLs.swapItemsAt(index, index - 1);
    rebuildRows();
}

void ImportSheet::moveDown(int index)
{
    // On an empty list size() - 1 is -1, and the comparison is signed, so every index is refused.
    if (index < 0 || index >= m_imageURLs.size() - 1)
        return;
    m_imageURLs.swapItemsAt(index, index + 1);
    rebuildRows();
}

void ImportSheet::removeImage(int index)
{
    if (index < 0 || index >= m_imageURLs.size())
        return;
    m_imageURLs.removeAt(index);
    rebuildRows();
}

// Rows in layout order, which is the order of m_imageURLs. The trailing stretch has no widget, so
// the cast gives null and it is left out.
QList<ImageRow *> ImportSheet::rows() const
{
    QList<ImageRow *> out;
    for (int i = 0; i < m_rowsLayout->count(); ++i)
        if (auto *row = qobject_cast<ImageRow *>(m_rowsLayout->itemAt(i)->widget()))
            out << row;
    return out;
}

// Looks at the cache and not at the widgets. An empty list counts as loaded, and so does a file
// that was read without yielding a thumbnail or a size.
bool ImportSheet::rowsLoaded() const
{
    for (const QUrl &url : m_imageURLs)
        if (!m_info.contains(url.toLocalFile()))
            return false;
    return true;
}

void ImportSheet::rebuildRows()
{
    // Later: the row whose button asked for this is still in its click.
    for (ImageRow *row : rows()) {
        // Deletion comes later, so the old row has to leave the layout now: otherwise rows() would
        // still return it and the positions would no longer match m_imageURLs.
        m_rowsLayout->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    const int count = int(m_imageURLs.size());
    for (int i = 0; i < count; ++i) {
        const QUrl url = m_imageURLs[i];
        auto *row = new ImageRow(url, i, count, m_listContent);
        m_rowsLayout->insertWidget(i, row);
        // The position is captured by value. That holds because any change of the list comes back
        // here and makes new rows with new positions.
        connect(row, &ImageRow::moveUp, this, [this, i] { moveUp(i); });
        connect(row, &ImageRow::moveDown, this, [this, i] { moveDown(i); });
        connect(row, &ImageRow::remove, this, [this, i] { removeImage(i); });
        const QString path = url.toLocalFile();
        // A file read before is filled in at once, so moving or removing rows reads nothing again.
        if (auto it = m_info.constFind(path); it != m_info.constEnd())
            row->setInfo(*it);
        else
            loadRowInfo(path);
    }
    refresh();
    emit rowsChanged();
}

// Starts one read per path, however many rows show it. With the same file listed twice, the second
// call finds the path in m_loading and returns, and the single result fills both rows.
void ImportSheet::loadRowInfo(const QString &path)
{
    if (m_loading.contains(path))
        return;
    m_loading.insert(path);
    const int pixels = int(std::ceil(kThumbnailSide * devicePixelRatioF()));
    // The watcher is the sheet's child: a closed sheet gets no late result.
    auto *watcher = new QFutureWatcher<ImageRowInfo>(this);
    // Connected before setFuture(), so that a read which finishes quickly can't be missed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, path] {
        const ImageRowInfo info = watcher->result();
        watcher->deleteLater();
        m_loading.remove(path);
        // Stored even if nothing could be read, which stops further attempts for this path, and
        // even if the row has gone, so adding the file again finds it ready.
        m_info.insert(path, info);
        // The list may have been reordered or rebuilt since the read began, so the rows are looked
        // up now, by path, and none is captured.
        const QList<ImageRow *> shown = rows();
        for (int i = 0; i < shown.size() && i < m_imageURLs.size(); ++i)
            if (m_imageURLs[i].toLocalFile() == path)
                shown[i]->setInfo(info);
        emit rowsChanged();
    });
    // The job holds copies of the path and the pixel count and no pointer to the sheet, so it may
    // outlive it.
    watcher->setFuture(QtConcurrent::run(workerPool(), [path, pixels] { return readRowInfo(path, pixels); }));
}

ImageRowInfo ImportSheet::readRowInfo(const QString &path, int thumbnailPixels)
{
    ImageRowInfo info;
    QImageReader reader(path);
    // Applies the orientation stored in the file, so that a photo taken upright isn't shown on its
    // side.
    reader.setAutoTransform(true);
    if (reader.canRead()) {
        const QSize full = reader.size();
        // Some formats don't tell their size before decoding; those are read in full and scaled
        // down by roundedThumbnail().
        if (full.isValid() && !full.isEmpty()) {
            // Decoders that scale while reading (JPEG) then skip most of the
            // pixels; the others decode within Qt's allocation limit.
            reader.setScaledSize(full.scaled(thumbnailPixels * 2, thumbnailPixels * 2, Qt::KeepAspectRatioByExpanding)
                                     .boundedTo(full));
        }
        info.thumbnail = reader.read();
    }
    // Asked of the PDF layer, separately from the image reader, so a file Qt can't decode may
    // still get a size.
    info.pageSize = pdf::PDFDocument::imagePageSize(path);
    return info;
}

// Static and working on its arguments alone, so it can run on a worker without touching the sheet.
// It stops at the first image that fails.
std::optional<QString> ImportSheet::buildPDF(const QList<QUrl> &images, const QString &target)
{
    std::shared_ptr<pdf::PDFDocument> document;
    try {
        document = pdf::PDFDocument::create();
    } catch (const pdf::PDFError &) {
        return QStringLiteral("Failed to save PDF.");
    }
    // One image at a time: each becomes a page of its own document first,
    // so a failure names its file and nothing is written.
    for (const QUrl &url : images) {
        const QString path = url.toLocalFile();
        try {
            const std::shared_ptr<pdf::PDFDocument> single = pdf::PDFDocument::fromImages({path});
            const std::shared_ptr<pdf::PDFPage> page = single->page(0);
            // Thrown inside the try so that an image without a page ends in the same message as
            // one that can't be loaded.
            if (!page)
                throw pdf::PDFError(pdf::PDFErrorCode::invalidImage, path);
            // Inserting at pageCount() appends: the first image goes to 0, the next to 1, which
            // keeps the pages in list order.
            document->insertPage(*page, document->pageCount());
        } catch (const pdf::PDFError &) {
            return QStringLiteral("Failed to load image: ") + QFileInfo(path).fileName();
        }
    }
    // Reached only once every image has its page. createPDF() doesn't start with an empty list, so
    // there is at least one.
    try {
        document->write(target);
    } catch (const pdf::PDFError &) {
        return QStringLiteral("Failed to save PDF.");
    }
    return std::nullopt;
}

QCoro::Task<void> ImportSheet::createPDF()
{
    if (m_imageURLs.isEmpty() || m_isCreating)
        co_return;
    // The sheet may be destroyed while the save panel is open or the worker is busy. After each of
    // the two waits self is checked before a member is used; if the sheet is gone, the coroutine
    // ends without a signal.
    QPointer<ImportSheet> self(this);
    // Set ahead of the panel, without setCreating(), so a second start and a close are blocked
    // already while the overlay waits until there is a target.
    m_isCreating = true;
    m_errorMessage.reset();
    refresh();
    SavePanelRequest request;
    request.title = QStringLiteral("Save PDF");
    request.proposedName = QStringLiteral("Created.pdf");
    request.nameFilters = {QStringLiteral("PDF document (*.pdf)")};
    request.defaultSuffix = QStringLiteral("pdf");
    const std::optional<QString> target = dialogs.save(this, request);
    if (!self)
        co_return;
    // A cancelled panel is no failure: the sheet returns to its list with no message.
    if (!target) {
        setCreating(false);
        emit creationFinished();
        co_return;
    }
    setCreating(true);
    // The list is captured by copy, so the worker has its own, whatever happens to the sheet's.
    QFuture<std::optional<QString>> work =
        QtConcurrent::run(workerPool(), [images = m_imageURLs, path = *target] { return buildPDF(images, path); });
    // The event loop runs on while the worker builds the file, so the overlay is painted.
    const std::optional<QString> failure = co_await work;
    if (!self)
        co_return;
    if (failure) {
        // Set before setCreating(false), whose refresh() puts the message on show.
        m_errorMessage = failure;
        setCreating(false);
        emit creationFinished();
        co_return;
    }
    setCreating(false);
    const ToolDialogs d = dialogs;
    accept();
    d.reveal(*target, false);
    emit creationFinished();
}

// May be called in either state: the overlay is made only if there is none and deleted only if
// there is one. After a cancelled panel it just clears the flag and refreshes.
void ImportSheet::setCreating(bool creating)
{
    m_isCreating = creating;
    if (creating && !m_overlay) {
        m_overlay = new ProgressOverlay(this);
        m_overlay->setMessage(QStringLiteral("Creating PDF..."));
        // buildPDF() reports no progress, so there is no value to show.
        m_overlay->setProgress(std::nullopt);
        m_overlay->setGeometry(rect());
        m_overlay->show();
        m_overlay->raise();
    } else if (!creating && m_overlay) {
        // Deleted at once; the QPointer turns null by itself, and the next creation makes a new
        // overlay.
        delete m_overlay.data();
    }
    refresh();
}

void ImportSheet::refresh()
{
    const bool empty = m_imageURLs.isEmpty();
    m_body->setCurrentIndex(empty ? 0 : 1);
    // The list block is the 200 of the scroll area, the button's height and the footer's margins
    // of 8 above and below: a button 24 high gives 240.
    m_body->setFixedHeight(empty ? 200 : 200 + m_addMore->sizeHint().height() + 16);
    m_count->setText(QString::number(m_imageURLs.size()) + QStringLiteral(" images"));
    m_errorLabel->setVisible(m_errorMessage.has_value());
    m_errorLabel->setText(m_errorMessage.value_or(QString()));
    m_createButton->setEnabled(!empty && !m_isCreating);
}

} // namespace vesk
