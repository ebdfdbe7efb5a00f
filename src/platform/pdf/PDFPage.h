#pragma once

// One page of a PDFDocument. Geometry is in page space (PDFTypes.h).
// Methods may be called from any thread and take the document's lock; they
// never throw except where noted. The page's text is read once and kept
// while the page object lives.

#include "platform/pdf/PDFAnnotation.h"
#include "platform/pdf/PDFSelection.h"
#include "platform/pdf/PDFStyledText.h"
#include "platform/pdf/PDFTypes.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vesk::pdf {

namespace detail {
struct DocumentCore;
}

class PDFDisplayList;
class PDFPageText;

struct PDFRenderOptions
{
    double scale = 1.0;           // pixels per point; DPI / 72
    std::optional<QRectF> region; // page-space rectangle to draw; the whole media box when absent
    bool annotations = true;      // draw annotations and form fields
    // On white without an alpha channel (QImage::Format_RGB888): a third
    // less to draw and encode, for images written to files. Otherwise
    // premultiplied ARGB32.
    bool opaque = false;
    // Makes the image drawn into, of the given size and format, for a
    // caller that recycles pixel memory; a new image when unset.
    std::function<QImage(QSize, QImage::Format)> makeImage;
};

class PDFPage final
{
public:
    ~PDFPage();
    PDFPage(const PDFPage &) = delete;
    PDFPage &operator=(const PDFPage &) = delete;

    // -1 once the page has been removed from its document.
    [[nodiscard]] int index() const { return m_index.load(); }

    // A box of the page (crop, bleed, trim and art default as the PDF rules
    // say, and are clipped to the media box).
    [[nodiscard]] QRectF bounds(PDFDisplayBox box = PDFDisplayBox::mediaBox) const;
    // 0, 90, 180 or 270 (clockwise, as the file says).
    [[nodiscard]] int rotation() const { return m_rotation.load(); }
    // The page label from the document's label ranges, or its number.
    [[nodiscard]] QString label() const;

    // Text layer (shared with the selections made from it). Never null; an
    // empty text for a page MuPDF cannot read.
    [[nodiscard]] std::shared_ptr<const PDFPageText> text() const;
    [[nodiscard]] QString string() const;
    [[nodiscard]] int numberOfCharacters() const;
    [[nodiscard]] QRectF characterBounds(int index) const;
    [[nodiscard]] int characterIndexAt(QPointF point) const;
    // True when the page has text other than white space.
    [[nodiscard]] bool hasText() const;
    // The lines with their fonts' sizes and weights, read afresh at each
    // call (nothing kept): for the few readers that judge type, not for
    // selection or find. Empty for a page MuPDF cannot read.
    [[nodiscard]] PDFStyledText styledText() const;

    [[nodiscard]] PDFSelection selection(int start, int length) const;
    [[nodiscard]] PDFSelection selection(const QRectF &rect) const;
    [[nodiscard]] PDFSelection selection(QPointF from, QPointF to) const;
    // The word (letters and digits) or the line around a point.
    [[nodiscard]] PDFSelection wordSelection(QPointF point) const;
    [[nodiscard]] PDFSelection lineSelection(QPointF point) const;

    // Draws the page (its rotation applied) on white. Pixel sizes are the
    // scaled region's sizes truncated. Returns a null image for an empty
    // region; throws PDFError (imageTooLarge, renderFailed, outOfMemory).
    // Format: ARGB32 premultiplied, opaque.
    [[nodiscard]] QImage render(const PDFRenderOptions &options) const;
    [[nodiscard]] QImage renderAtDPI(double dpi) const;
    // The whole page fitted into a square of `maxSide` points, drawn at twice
    // that size (device pixel ratio 2). Never throws; null on failure.
    [[nodiscard]] QImage thumbnail(double maxSide) const;

    // A recording of the page that renders on any thread without the
    // document's lock. Throws PDFError (renderFailed).
    [[nodiscard]] std::shared_ptr<PDFDisplayList> displayList() const;

    [[nodiscard]] std::vector<PDFAnnotation> annotations() const;
    // The topmost annotation whose bounds contain the point (the last one
    // drawn), or nullopt.
    [[nodiscard]] std::optional<PDFAnnotation> annotationAt(QPointF point) const;
    [[nodiscard]] std::vector<PDFLink> links() const;

    // --- Annotation changes -------------------------------------------------
    // Written into the page with an appearance stream, so other readers show
    // them. Each throws PDFError: readOnly, locked, invalidArgument (a kind we
    // do not write, a bad key), annotationNotFound, editFailed. Blocks.

    // Adds `annotation` (its type one of Highlight, Underline, StrikeOut,
    // Squiggly, Square, Circle, Ink, FreeText, Text, Link, Redact) and
    // returns it as written: with a new unique name unless one is given,
    // creation and modification dates of now unless given. Text markup
    // without quad points gets one quadrilateral over its bounds, as the
    // format requires. Text markup, ink and notes take the bounds of their
    // drawn appearance (their quad points or strokes with the line width, a
    // note's icon), as MuPDF draws it; other kinds keep the bounds given.
    // `pageIndex`, `indexOnPage` and `objectNumber` are ignored.
    [[nodiscard]] PDFAnnotation addAnnotation(const PDFAnnotation &annotation);
    // Finds the annotation `changed` identifies (its name, else its object
    // number, else its index on the page) and writes every field of it; an
    // empty optional removes the entry. The type cannot change. The
    // modification date becomes now unless `changed` gives a new one, and
    // an annotation without a name gets one. Returns it as written.
    [[nodiscard]] PDFAnnotation updateAnnotation(const PDFAnnotation &changed);
    // Removes the annotation (and its pop-up) from the page.
    void removeAnnotation(const PDFAnnotation &annotation);

private:
    friend class PDFDocument;
    PDFPage(std::shared_ptr<detail::DocumentCore> core, int index);
    void loadGeometry();
    void *loadedPage() const; // fz_page*, loaded on first use; call with the lock held
    // After a change of the page or the page tree, with the lock held: drops
    // the loaded page and the text, takes the new index, rereads the boxes.
    void resetAfterEdit(int newIndex);
    void dropLoadedPage();
    // After /Annots changed links or pop-ups, with the lock held.
    void reloadLinks();
    void resetText();

    std::shared_ptr<detail::DocumentCore> m_core;
    std::atomic<int> m_index{0};
    std::atomic<int> m_rotation{0};
    QRectF m_boxes[5];
    mutable void *m_page = nullptr;
    mutable std::mutex m_textMutex;
    mutable std::shared_ptr<const PDFPageText> m_text;
    // Set (with the document's lock held) when the page changed; the text is
    // then read again. A flag rather than m_textMutex keeps the lock order
    // (text mutex, then document lock) one way.
    mutable std::atomic<bool> m_textStale{false};
};

} // namespace vesk::pdf
