#pragma once

// One page of a PDFDocument. Geometry is in page space (PDFTypes.h).
// Methods may be called from any thread and take the document's lock; they
// never throw except where noted. The page's text is read once and kept
// while the page object lives.

#include "platform/pdf/PDFAnnotation.h"
#include "platform/pdf/PDFSelection.h"
#include "platform/pdf/PDFTypes.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>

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
};

class PDFPage final
{
public:
    ~PDFPage();
    PDFPage(const PDFPage &) = delete;
    PDFPage &operator=(const PDFPage &) = delete;

    [[nodiscard]] int index() const { return m_index; }

    // A box of the page (crop, bleed, trim and art default as the PDF rules
    // say, and are clipped to the media box).
    [[nodiscard]] QRectF bounds(PDFDisplayBox box = PDFDisplayBox::mediaBox) const;
    // 0, 90, 180 or 270 (clockwise, as the file says).
    [[nodiscard]] int rotation() const { return m_rotation; }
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

private:
    friend class PDFDocument;
    PDFPage(std::shared_ptr<detail::DocumentCore> core, int index);
    void loadGeometry();
    void *loadedPage() const; // fz_page*, loaded on first use; call with the lock held

    std::shared_ptr<detail::DocumentCore> m_core;
    int m_index = 0;
    int m_rotation = 0;
    QRectF m_boxes[5];
    mutable void *m_page = nullptr;
    mutable std::mutex m_textMutex;
    mutable std::shared_ptr<const PDFPageText> m_text;
};

} // namespace vesk::pdf
