#pragma once

// Internal: redaction labels in any script. Each character is drawn with the
// first font fontconfig offers for the label that has it; the fonts are
// embedded as CID fonts with Identity-H (MuPDF writes their widths and a
// ToUnicode map, so the label reads back as its text). A character no font
// on the machine has is left out. Right-to-left runs are put in visual
// order; characters are drawn one glyph each, without shaping.
//
// MuPDF 1.21 has no font subsetting for documents, so each font is cut down
// with HarfBuzz's subsetter to the glyphs the call's labels use (glyph ids
// kept), and embedded whole when that fails.

#include "platform/pdf/MuPDFContext.h"

#include <QByteArray>
#include <QString>

#include <set>
#include <vector>

namespace vesk::pdf::detail {

// Whether the simple Latin font can show the whole label.
[[nodiscard]] bool isLatinLabel(const QString &text);

// The label's visual order (code points): the Unicode bidirectional
// algorithm's levels, simplified (no embeddings, no mirroring), reversed run
// by run.
[[nodiscard]] std::vector<char32_t> visualOrder(const QString &text);

// The fonts of one redaction call. Any thread; not shared between threads.
class LabelFonts
{
public:
    LabelFonts() = default;
    LabelFonts(const LabelFonts &) = delete;
    LabelFonts &operator=(const LabelFonts &) = delete;
    ~LabelFonts();

    // Text-showing operators for the label at `size` points ("/name size Tf
    // <glyphs> Tj" per font), to go after the text position is set; empty
    // when no character can be drawn. The names used go in `names`. Throws
    // PDFError (editFailed) when a font cannot be loaded.
    QByteArray showOperators(fz_context *ctx, const QString &label, double size, std::set<QByteArray> &names);

    // Puts the fonts `names` stand for in a page's font resources,
    // embedding each in the document once, with the glyphs every label shown
    // so far uses: show every label before the first call. Under fz_try.
    void addTo(fz_context *ctx, pdf_document *pdf, pdf_obj *fontResources, const std::set<QByteArray> &names);

private:
    struct Face
    {
        QByteArray file;
        int index = 0;
        fz_font *font = nullptr;
        QByteArray name; // resource name
        std::set<unsigned> glyphs;   // used by the labels shown
        std::set<char32_t> chars;    // their characters
        QByteArray subset;           // the subset font file (empty: none)
        fz_font *embedded = nullptr; // the subset (or `font`) once embedded
        pdf_obj *object = nullptr;   // its font object in the document
    };
    int faceFor(const QByteArray &file, int index);

    fz_context *m_ctx = nullptr; // the context the fonts were loaded with
    QByteArray m_token;          // in this call's font names
    std::vector<Face> m_faces;
};

} // namespace vesk::pdf::detail
