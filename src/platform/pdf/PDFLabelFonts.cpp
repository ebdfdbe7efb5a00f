/*
 * Turns a label into PDF text operators set in system fonts and embeds the fonts those operators
 * name. showOperators puts the text in display order, picks for each character the first font that
 * has it, loads that font once and records the glyphs used. addTo then cuts each named font down
 * to its recorded glyphs, adds it to the document and enters it in a resource dictionary, so it
 * has to follow the showOperators calls whose glyphs it embeds. The two share the face list, and
 * the caller carries the set of names from one to the other.
 */
#include "platform/pdf/PDFLabelFonts.h"

#include "platform/pdf/PDFError.h"

#include <QList>
#include <QRandomGenerator>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-subset.h>

#include <algorithm>
#include <mutex>

namespace vesk::pdf::detail {

namespace {

// Fontconfig's configuration is shared by the whole process (Qt's font
// database uses it too); our calls into it take turns.
std::mutex g_fontconfigMutex;

enum class Strength { left, right, number, neutral, mark };

// Folds the Unicode bidi classes into the five that visualOrder handles. Characters that open an
// embedding, override or isolate count as strong characters of their direction and start no nested
// level; spaces, punctuation and the closing characters are neutral.
Strength strengthOf(char32_t c)
{
    switch (QChar::direction(c)) {
    case QChar::DirL:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirLRI:
        return Strength::left;
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirRLI:
        return Strength::right;
    case QChar::DirEN:
    case QChar::DirAN:
        return Strength::number;
    case QChar::DirNSM:
        return Strength::mark;
    default:
        return Strength::neutral;
    }
}

// A font fontconfig offers for the characters, best first, each with the
// characters it has. Trimmed: a font adding nothing to the ones before it
// is left out.
struct Candidate
{
    QByteArray file;
    int index = 0;
    FcCharSet *chars = nullptr; // owned by the font set
};

// Holds the fonts that suit a text, in fontconfig's order of preference for a scalable sans-serif.
// If fontconfig fails at any step the list stays empty, fontFor finds nothing, and showOperators
// leaves the characters out.
class Candidates
{
public:
    explicit Candidates(const std::vector<char32_t> &text)
    {
        std::lock_guard lock(g_fontconfigMutex);
        FcConfig *config = FcConfigGetCurrent(); // loads the configuration on first use
        FcCharSet *wanted = FcCharSetCreate();
        FcPattern *pattern = FcPatternCreate();
        if (!config || !wanted || !pattern) {
            FcCharSetDestroy(wanted);
            FcPatternDestroy(pattern);
            return;
        }
        for (char32_t c : text)
            FcCharSetAddChar(wanted, FcChar32(c));
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>("sans-serif"));
        FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        FcConfigSubstitute(config, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        m_set = FcFontSort(config, pattern, FcTrue, nullptr, &result);
        // The pattern has its own hold on the character set, and the sorted set does not need the
        // pattern, so both can go here.
        FcPatternDestroy(pattern);
        FcCharSetDestroy(wanted);
        if (!m_set)
            return;
        for (int i = 0; i < m_set->nfont; ++i) {
            FcPattern *font = m_set->fonts[i];
            FcChar8 *file = nullptr;
            FcCharSet *chars = nullptr;
            int index = 0;
            FcBool scalable = FcFalse;
            if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch
                || FcPatternGetCharSet(font, FC_CHARSET, 0, &chars) != FcResultMatch)
                continue;
            // Bitmap fonts cannot be embedded as outlines.
            if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable)
                continue;
            FcPatternGetInteger(font, FC_INDEX, 0, &index);
            m_list.push_back({QByteArray(reinterpret_cast<const char *>(file)), index, chars});
        }
    }
    ~Candidates()
    {
        std::lock_guard lock(g_fontconfigMutex);
        if (m_set)
            FcFontSetDestroy(m_set);
    }
    // A copy would destroy the same font set a second time.
    Candidates(const Candidates &) = delete;
    Candidates &operator=(const Candidates &) = delete;

    // The first font with `c`, or null.
    const Candidate *fontFor(char32_t c) const
    {
        for (const Candidate &font : m_list)
            if (FcCharSetHasChar(font.chars, FcChar32(c)))
                return &font;
        return nullptr;
    }

private:
    // The chars pointers in m_list point into this set's patterns, so it must live as long as the
    // list.
    FcFontSet *m_set = nullptr;
    std::vector<Candidate> m_list;
};

// Writes the low 16 bits as four hex digits, filling from the right: glyph 300 (0x12c) gives
// "012c". showOperators rejects larger ids first, so nothing is cut off there.
QByteArray hex4(int glyph)
{
    static const char digits[] = "0123456789abcdef";
    QByteArray out(4, '0');
    for (int i = 3; i >= 0; --i) {
        out[i] = digits[glyph & 15];
        glyph >>= 4;
    }
    return out;
}

} // namespace

// True when every character is printable ASCII or lies in U+00A0 to U+00FF. Characters past U+FFFF
// fail, as their surrogates are above that range, and an empty label passes.
bool isLatinLabel(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x20 && u < 0x7f) || (u >= 0xa0 && u <= 0xff);
    });
}

// Reorders a label from reading order to left-to-right drawing order with a reduced form of the
// bidi algorithm: each character gets a level, then runs are reversed level by level. Two Hebrew
// letters, a space and "12" get the levels 1 1 1 2 2. The pass at level 2 turns "12" into "21",
// and the pass at level 1 reverses the whole, which leaves "12" readable at the left with the
// Hebrew running leftwards after it.
std::vector<char32_t> visualOrder(const QString &text)
{
    const QList<uint> ucs = text.toUcs4();
    std::vector<char32_t> chars(ucs.begin(), ucs.end());
    const std::size_t n = chars.size();
    std::vector<Strength> kind(n);
    for (std::size_t i = 0; i < n; ++i)
        kind[i] = strengthOf(chars[i]);

    // The first strong character sets the direction of the whole label; without one it is left to
    // right.
    int base = 0;
    for (Strength s : kind) {
        if (s == Strength::left || s == Strength::right) {
            base = s == Strength::right ? 1 : 0;
            break;
        }
    }
    // Strong levels first; numbers run left to right inside right-to-left
    // text (one level up), and take the base level after left-to-right text.
    std::vector<int> level(n, -1);
    // Tracks the side of the last strong character, starting from the base, so a number knows
    // which text it follows.
    bool lastRight = base == 1;
    for (std::size_t i = 0; i < n; ++i) {
        switch (kind[i]) {
        case Strength::left:
            level[i] = base == 1 ? 2 : 0;
            lastRight = false;
            break;
        case Strength::right:
            level[i] = 1;
            lastRight = true;
            break;
        case Strength::number:
            // After right-to-left text a number gets 2 even in a left-to-right label, so that it
            // is reversed twice and its digits keep their order.
            level[i] = lastRight ? 2 : base == 1 ? 2 : 0;
            break;
        case Strength::mark:
            // A mark stays with the character before it. After a neutral it copies the -1 and is
            // settled below together with that run.
            level[i] = i > 0 ? level[i - 1] : base;
            break;
        case Strength::neutral:
            break;
        }
    }
    // Neutrals between two sides of one direction take it (numbers count as
    // right-to-left there); others the base level.
    auto sideOf = [&](std::size_t i) { return kind[i] == Strength::left ? 0 : 1; };
    for (std::size_t i = 0; i < n;) {
        if (level[i] >= 0) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < n && level[end] < 0)
            ++end;
        // The start and end of the label count as text of the base direction.
        int before = base;
        int after = base;
        if (i > 0)
            before = sideOf(i - 1);
        if (end < n)
            after = sideOf(end);
        // Between two left-to-right words in a right-to-left label the space gets 2, the level of
        // the words, so the phrase turns as one run and the word order survives. Where the two
        // sides differ, the base level keeps the neutral out of either run.
        const int value = before == after ? (before == 1 ? 1 : (base == 1 ? 2 : 0)) : base;
        for (std::size_t k = i; k < end; ++k)
            level[k] = value;
        i = end;
    }
    // Reverse every run at each level from the highest down to the lowest
    // odd one.
    const int highest = n ? *std::max_element(level.begin(), level.end()) : 0;
    for (int at = highest; at >= 1; --at) {
        for (std::size_t i = 0; i < n;) {
            if (level[i] < at) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < n && level[end] >= at)
                ++end;
            std::reverse(chars.begin() + std::ptrdiff_t(i), chars.begin() + std::ptrdiff_t(end));
            // The levels move with their characters, because the next lower pass looks for its
            // runs at the new positions.
            std::reverse(level.begin() + std::ptrdiff_t(i), level.begin() + std::ptrdiff_t(end));
            i = end;
        }
    }
    return chars;
}

// Drops the references this object holds; the resource dictionaries and the document keep their
// own. m_ctx is set in showOperators before a face is added, and that context must outlive this
// object. Faces that failed to load hold nulls, which MuPDF's drop functions ignore.
LabelFonts::~LabelFonts()
{
    for (Face &face : m_faces) {
        pdf_drop_obj(m_ctx, face.object);
        fz_drop_font(m_ctx, face.embedded);
        fz_drop_font(m_ctx, face.font);
    }
}

// Returns the position of the face in m_faces, loading the font on first use, or -1 if it cannot
// be read. Callers keep the position and not a pointer, since a later push_back may move the
// elements.
int LabelFonts::faceFor(const QByteArray &file, int index)
{
    for (std::size_t i = 0; i < m_faces.size(); ++i)
        if (m_faces[i].file == file && m_faces[i].index == index)
            return m_faces[i].font ? int(i) : -1;
    fz_context *ctx = m_ctx;
    fz_font *font = nullptr;
    const char *path = file.constData();
    const MuFailure f = muTry(ctx, [&] { font = fz_new_font_from_file(ctx, nullptr, path, index, 0); });
    Face face;
    if (f.failed() || !font) {
        // A file fontconfig lists but MuPDF cannot read: remembered, so
        // the next character does not try it again.
        face.file = file;
        face.index = index;
        m_faces.push_back(std::move(face));
        return -1;
    }
    face.file = file;
    face.index = index;
    face.font = font;
    if (m_token.isEmpty()) {
        // Names differ between calls: a page redacted again keeps the
        // earlier call's font (cut down to its own glyphs) under its name.
        m_token = QByteArray::number(QRandomGenerator::global()->generate(), 16);
    }
    // Faces that failed to load count too, so numbers can skip: with two entries already listed,
    // the next name ends in F3 even if one of them has no font.
    face.name = "VeskloreLabel" + m_token + "F" + QByteArray::number(m_faces.size() + 1);
    m_faces.push_back(std::move(face));
    return int(m_faces.size() - 1);
}

// Returns one font selection and one string per run of characters that share a face, and adds the
// names of those faces to `names`. The operators belong inside a text object, which the caller
// opens and positions. Characters without a usable font or glyph are dropped, so the result can be
// empty. A MuPDF failure while looking up a glyph leaves as a PDFError.
QByteArray LabelFonts::showOperators(fz_context *ctx, const QString &label, double size, std::set<QByteArray> &names)
{
    if (!m_ctx)
        m_ctx = ctx;
    const std::vector<char32_t> chars = visualOrder(label);
    std::vector<char32_t> drawable;
    drawable.reserve(chars.size());
    for (char32_t c : chars)
        if (c >= 0x20 && !(c >= 0x7f && c < 0xa0))
            drawable.push_back(c);
    if (drawable.empty())
        return {};
    const Candidates candidates(drawable);

    QByteArray out;
    int current = -1;
    QByteArray run;
    auto flush = [&] {
        if (current >= 0 && !run.isEmpty())
            out += "/" + m_faces[std::size_t(current)].name + " " + QByteArray::number(size, 'f', 3) + " Tf <" + run
                   + "> Tj ";
        run.clear();
    };
    for (char32_t c : drawable) {
        const Candidate *candidate = candidates.fontFor(c);
        if (!candidate)
            continue; // no font here has it
        const int face = faceFor(candidate->file, candidate->index);
        if (face < 0)
            continue;
        int glyph = 0;
        fz_font *font = m_faces[std::size_t(face)].font;
        const MuFailure f = muTry(ctx, [&] { glyph = fz_encode_character(ctx, font, int(c)); });
        if (f.failed())
            throw PDFError(PDFErrorCode::editFailed, QString::fromUtf8(f.message));
        // Glyph 0 is the font's missing-glyph box, and ids past 0xffff do not fit the two-byte
        // codes of the string.
        if (glyph <= 0 || glyph > 0xffff)
            continue;
        if (face != current) {
            // The collected run belongs to the old face, so it has to go out before `current`
            // changes.
            flush();
            current = face;
            names.insert(m_faces[std::size_t(face)].name);
        }
        // addTo builds the subset from these two sets, so a glyph that is written but not recorded
        // would have no outline in the embedded font.
        m_faces[std::size_t(face)].glyphs.insert(unsigned(glyph));
        m_faces[std::size_t(face)].chars.insert(c);
        run += hex4(glyph);
    }
    flush();
    return out;
}

namespace {

// The font's ToUnicode map, written by us: MuPDF 1.21 writes code points
// past U+FFFF wrongly (an emoji read back as another character), where the
// map needs them as UTF-16 surrogate pairs. Each glyph maps to the lowest
// code point that the font's own character map gives it. Under fz_try.
fz_buffer *toUnicodeMap(fz_context *ctx, fz_font *font, bool &beyondBMP)
{
    // Set before the early return, so the caller can read it even when there is no FreeType face
    // and no map.
    beyondBMP = false;
    auto face = static_cast<FT_Face>(fz_font_ft_face(ctx, font));
    if (!face)
        return nullptr;
    fz_buffer *out = nullptr;
    int *first = nullptr;
    // Both are assigned inside fz_try and read after a possible longjmp; without fz_var their
    // values could be lost.
    fz_var(out);
    fz_var(first);
    fz_try(ctx)
    {
        const int glyphs = int(face->num_glyphs);
        first = static_cast<int *>(fz_calloc(ctx, std::size_t(std::max(glyphs, 1)), sizeof(int)));
        // Nothing between lock and unlock can throw, so the lock is always released. The
        // allocations stay outside it.
        fz_lock(ctx, FZ_LOCK_FREETYPE);
        FT_UInt glyph = 0;
        for (FT_ULong c = FT_Get_First_Char(face, &glyph); glyph != 0; c = FT_Get_Next_Char(face, c, &glyph)) {
            // FreeType walks the code points in ascending order, so the first one stored for a
            // glyph is the lowest. 0 marks a glyph without one, which is why code point 0 is left
            // out.
            if (int(glyph) < glyphs && first[glyph] == 0 && c > 0 && c <= 0x10ffff) {
                first[glyph] = int(c);
                beyondBMP = beyondBMP || c > 0xffff;
            }
        }
        fz_unlock(ctx, FZ_LOCK_FREETYPE);

        out = fz_new_buffer(ctx, 4096);
        fz_append_string(ctx, out,
                         "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                         "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                         "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                         "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n");
        int block = 0;
        int pending = 0;
        // Each block announces its length before its entries, so they are counted first. With 230
        // mapped glyphs the blocks announce 100, 100 and 30.
        for (int g = 1; g < glyphs && g <= 0xffff; ++g)
            pending += first[g] ? 1 : 0;
        for (int g = 1; g < glyphs && g <= 0xffff; ++g) {
            const int c = first[g];
            if (!c)
                continue;
            if (block == 0)
                fz_append_printf(ctx, out, "%d beginbfchar\n", std::min(pending, 100));
            if (c > 0xffff) {
                // For U+1F600, v is 0xf600: the upper part 0x3d gives d83d, the lower ten bits
                // 0x200 give de00.
                const int v = c - 0x10000;
                fz_append_printf(ctx, out, "<%04x> <%04x%04x>\n", g, 0xd800 + (v >> 10), 0xdc00 + (v & 0x3ff));
            } else {
                fz_append_printf(ctx, out, "<%04x> <%04x>\n", g, c);
            }
            --pending;
            if (++block == 100) {
                fz_append_string(ctx, out, "endbfchar\n");
                block = 0;
            }
        }
        if (block)
            fz_append_string(ctx, out, "endbfchar\n");
        fz_append_string(ctx, out, "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n");
    }
    fz_always(ctx)
        fz_free(ctx, first);
    fz_catch(ctx)
    {
        fz_drop_buffer(ctx, out);
        fz_rethrow(ctx);
    }
    return out;
}

} // namespace

namespace {

// The font file cut down to `glyphs` (their ids kept, so the label's glyph
// ids stay valid) with the character map of `chars`; null when HarfBuzz
// cannot subset it.
QByteArray subsetFontFile(const QByteArray &file, int index, const std::set<unsigned> &glyphs,
                          const std::set<char32_t> &chars)
{
    hb_blob_t *blob = hb_blob_create_from_file_or_fail(file.constData());
    if (!blob)
        return {};
    hb_face_t *face = hb_face_create(blob, unsigned(index));
    // The face holds its own reference to the blob.
    hb_blob_destroy(blob);
    hb_subset_input_t *input = hb_subset_input_create_or_fail();
    QByteArray out;
    if (input) {
        hb_set_t *glyphSet = hb_subset_input_glyph_set(input);
        for (unsigned g : glyphs)
            hb_set_add(glyphSet, g);
        // The code points make the subset keep their character map entries, which toUnicodeMap
        // reads later.
        hb_set_t *unicodes = hb_subset_input_unicode_set(input);
        for (char32_t c : chars)
            hb_set_add(unicodes, c);
        // Without this flag HarfBuzz would renumber the glyphs, and the ids already written by
        // showOperators would point at other shapes.
        hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
        if (hb_face_t *subset = hb_subset_or_fail(face, input)) {
            hb_blob_t *bytes = hb_face_reference_blob(subset);
            unsigned length = 0;
            const char *data = hb_blob_get_data(bytes, &length);
            // The bytes belong to the blob, so they are copied before it is destroyed.
            if (data && length > 0)
                out = QByteArray(data, qsizetype(length));
            hb_blob_destroy(bytes);
            hb_face_destroy(subset);
        }
        hb_subset_input_destroy(input);
    }
    hb_face_destroy(face);
    return out;
}

// The font to embed for the face: its subset, or the font itself.
fz_font *fontToEmbed(fz_context *ctx, fz_font *whole, const QByteArray &subset)
{
    // Both ways out return a reference of the caller's own, which the destructor drops apart from
    // the one to the whole font.
    if (subset.isEmpty())
        return fz_keep_font(ctx, whole);
    fz_buffer *buffer = nullptr;
    fz_font *font = nullptr;
    fz_var(buffer);
    fz_var(font);
    fz_try(ctx)
    {
        buffer = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(subset.constData()),
                                                std::size_t(subset.size()));
        // The subset is a file with a single face, even when it was cut from a collection, hence
        // index 0.
        font = fz_new_font_from_buffer(ctx, nullptr, buffer, 0, 0);
    }
    fz_always(ctx)
        fz_drop_buffer(ctx, buffer);
    fz_catch(ctx)
        font = fz_keep_font(ctx, whole); // a subset MuPDF cannot read: the whole font
    return font;
}

} // namespace

// Enters each face listed in `names` into one resource dictionary. The font object is made on the
// first call that needs it and reused for further dictionaries, so glyphs recorded after that call
// are not in its subset. Failures leave as MuPDF errors, so the caller has to run this under
// fz_try or muTry.
void LabelFonts::addTo(fz_context *ctx, pdf_document *pdf, pdf_obj *fontResources, const std::set<QByteArray> &names)
{
    for (Face &face : m_faces) {
        if (!names.count(face.name))
            continue;
        if (!face.object) {
            // Outside fz_try: QByteArray and std::set have destructors.
            face.subset = subsetFontFile(face.file, face.index, face.glyphs, face.chars);
        }
        fz_buffer *map = nullptr;
        fz_var(map);
        fz_try(ctx)
        {
            if (!face.object) {
                face.embedded = fontToEmbed(ctx, face.font, face.subset);
                face.object = pdf_add_cid_font(ctx, pdf, face.embedded);
                bool beyondBMP = false;
                map = toUnicodeMap(ctx, face.embedded, beyondBMP);
                pdf_obj *toUnicode = pdf_dict_get(ctx, face.object, PDF_NAME(ToUnicode));
                // MuPDF's own map stays in place unless the font reaches past U+FFFF. The last
                // argument, 0, says that the new data is not compressed.
                if (map && beyondBMP && pdf_is_stream(ctx, toUnicode))
                    pdf_update_stream(ctx, pdf, toUnicode, map, 0);
            }
            // The dictionary takes its own reference, so face.object stays ours for the next call
            // and for the destructor.
            pdf_dict_puts(ctx, fontResources, face.name.constData(), face.object);
        }
        fz_always(ctx)
            fz_drop_buffer(ctx, map);
        fz_catch(ctx)
            fz_rethrow(ctx);
    }
}

} // namespace vesk::pdf::detail
