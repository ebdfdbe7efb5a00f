#pragma once

// Internal: removal of vector drawings under redaction areas. MuPDF's own
// redaction takes text and images only, so a processor of ours reruns a
// page's content streams and drops every painted path and shading whose
// bounds on the page meet an area. A path is kept or dropped whole: a rule
// line crossing a box goes with it. Clipping paths stay, so what is drawn
// afterwards is clipped as before.
//
// Form XObjects the page draws are filtered under the transform of each use;
// a form that loses a drawing is drawn from a new copy, so every other use
// of it (on this page or another) keeps the original.

#include "platform/pdf/MuPDFContext.h"

#include <vector>

namespace vesk::pdf::detail {

// Reads the page's content and every form it draws, as the removal would,
// without changing anything; throws (fz_throw) when a stream does not read
// cleanly (a syntax error, a broken filter, forms drawing themselves), since
// what such a stream draws under an area cannot be known. Under fz_try.
void checkPageContent(fz_context *ctx, pdf_document *pdf, pdf_obj *pageObj);

// Replaces the page's content with one stream without the drawings that meet
// `areas` (page space, the content's default coordinates). Leaves the page
// as it was when nothing meets them. Throws like checkPageContent. Returns
// the number of drawings removed. Under fz_try.
int removeVectorDrawings(fz_context *ctx, pdf_document *pdf, pdf_obj *pageObj, const std::vector<fz_rect> &areas);

} // namespace vesk::pdf::detail
