/*
 * Holds the MuPDF side of an open document: finding and counting pages, reading a page's text,
 * resolving link destinations, rendering to an image and parsing date strings. MuPDF calls that
 * can fail are wrapped in muTry, and the failure it returns is turned into an empty result, a
 * fallback or a PDFError. Page objects and named destinations are cached with a reference of their
 * own, which the core drops before its document. The core's methods use these caches without
 * locking, so callers hold the document's lock. Anything that changes the page tree must be
 * followed by refreshPageCount, because page objects are cached by index.
 */
#include "platform/pdf/PDFDocumentCore.h"

#include "platform/pdf/PDFPage.h"
#include "platform/pdf/PDFPageText.h"

#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>

#include <cmath>
#include <cstring>
#include <vector>

namespace vesk::pdf::detail {

namespace {

// Largest bitmap we make: 2^26 pixels (256 MiB). A page of absurd size at
// any scale is refused instead of exhausting memory.
constexpr double kMaxPixels = double(1 << 26);
// Checked apart from the pixel total: a strip 70,000 pixels wide and 1 high is far below
// kMaxPixels but is still refused.
constexpr int kMaxSide = 1 << 16;

// Rounds down, so a partly covered last pixel is left out: 595.28 gives 595. 612 * 150 / 72 may
// come out as 1274.9999999, which the allowance lifts to 1275 instead of 1274.
int truncatedPixels(double length)
{
    // A small allowance keeps 612 pt at 150 DPI at 1275 pixels despite rounding.
    return int(std::floor(length + 1e-6));
}

} // namespace

DocumentCore::DocumentCore(std::size_t storeBytes)
    : own(std::make_unique<DocumentContext>(storeBytes))
{
}

// The cached page objects and named destinations hold references into the document, so they are
// dropped before it, and all of it under the lock. The lock's scope ends with the block, before
// the mutex itself is destroyed as a member.
DocumentCore::~DocumentCore()
{
    if (doc) {
        fz_context *ctx = context();
        std::lock_guard lock(mutex);
        forgetPageObjects(ctx);
        const MuFailure f = muTry(ctx, [&] {
            for (pdf_obj *value : std::as_const(namedDestinations))
                pdf_drop_obj(ctx, value);
            fz_drop_document(ctx, doc);
        });
        (void)f;
    }
    // `own` goes after: its store holds what the document's resources made.
}

namespace {

// Counts the page tree's leaves, for files whose /Count is not to be trusted.
// Marks objects to break cycles; bounded by kMaxTreeNodes.
constexpr int kMaxTreeNodes = 1 << 20;

// Counts the dictionaries in the page tree that have no /Kids array; a root with kids [page, node
// [page, page]] gives 3. Kids that are not dictionaries are passed over. Only the nodes on the
// path from the root are marked, so a kid that points back to an ancestor is not entered, while a
// node reached through two parents is counted twice. The visit limit bounds such repeats.
int walkPageTree(fz_context *ctx, pdf_document *pdf)
{
    int leaves = 0;
    pdf_obj *marked[64];
    int depth = 0;
    int visited = 0;
    // Depth-first with an explicit stack of (node, next kid index).
    struct Frame { pdf_obj *node; int next; };
    Frame stack[64];
    const MuFailure f = muTry(ctx, [&] {
        pdf_obj *root = pdf_dict_getp(ctx, pdf_trailer(ctx, pdf), "Root/Pages");
        if (!pdf_is_dict(ctx, root))
            return;
        pdf_mark_obj(ctx, root);
        marked[depth] = root;
        stack[depth++] = Frame{root, 0};
        while (depth > 0 && visited < kMaxTreeNodes) {
            Frame &top = stack[depth - 1];
            pdf_obj *kids = pdf_dict_get(ctx, top.node, PDF_NAME(Kids));
            // A missing or damaged /Kids has length 0, so the node is left at once. Unmarking on
            // leaving lets the same node be entered again from another parent.
            if (top.next >= pdf_array_len(ctx, kids)) {
                pdf_unmark_obj(ctx, marked[--depth]);
                continue;
            }
            pdf_obj *kid = pdf_array_get(ctx, kids, top.next++);
            ++visited;
            if (!pdf_is_dict(ctx, kid))
                continue;
            if (pdf_is_array(ctx, pdf_dict_get(ctx, kid, PDF_NAME(Kids)))) {
                // The depth is tested before marking, so a node too deep for the stack is never
                // left marked. pdf_mark_obj returns nonzero for an object already marked, which
                // here means an ancestor. In both cases the whole subtree is skipped and adds no
                // leaves.
                if (depth < 64 && !pdf_mark_obj(ctx, kid)) {
                    marked[depth] = kid;
                    stack[depth++] = Frame{kid, 0};
                }
            } else {
                ++leaves;
            }
        }
        // Reached with frames left when the visit limit stops the walk. Marks left behind would
        // make later walks over these objects see a cycle where there is none.
        while (depth > 0)
            pdf_unmark_obj(ctx, marked[--depth]);
    });
    return f.failed() ? 0 : leaves;
}

} // namespace

// Called before a change, not after it: the edited flag is set here, so a change that fails half
// way still counts as one. A document that is both read-only and locked reports readOnly.
void DocumentCore::requireWritable()
{
    if (readOnly)
        throw PDFError(PDFErrorCode::readOnly);
    if (locked)
        throw PDFError(PDFErrorCode::locked);
    edited = true;
}

// Empty slots are null, which pdf_drop_obj accepts. The vector is cleared even if dropping fails,
// so no pointer whose reference was given up can be handed out again.
void DocumentCore::forgetPageObjects(fz_context *ctx)
{
    pdf_obj **objects = pageObjects.data();
    const std::size_t n = pageObjects.size();
    const MuFailure f = muTry(ctx, [&] {
        for (std::size_t i = 0; i < n; ++i)
            pdf_drop_obj(ctx, objects[i]);
    });
    (void)f; // dropping frees only
    pageObjects.clear();
}

// Returns a borrowed pointer: the cache holds the reference, and the pointer is good only until
// forgetPageObjects runs. A caller that needs it for longer must keep it itself. Null for an index
// out of range, a locked document or a page that cannot be looked up.
pdf_obj *DocumentCore::pageObject(fz_context *ctx, int pageIndex)
{
    if (pageIndex < 0 || pageIndex >= pageCount.load() || locked)
        return nullptr;
    // Catches a cache that is empty or was sized for another page count. It cannot notice pages
    // that changed places while the count stayed the same; refreshPageCount clears the cache for
    // that.
    if (pageObjects.size() != std::size_t(pageCount.load())) {
        forgetPageObjects(ctx);
        pageObjects.assign(std::size_t(pageCount.load()), nullptr);
    }
    pdf_obj *&cached = pageObjects[std::size_t(pageIndex)];
    if (cached)
        return cached;
    pdf_obj *found = nullptr;
    pdf_document *document = pdf;
    const MuFailure f = muTry(ctx, [&] { found = pdf_keep_obj(ctx, pdf_lookup_page_obj(ctx, document, pageIndex)); });
    if (f.failed())
        return nullptr; // looked up again next time: a repair may mend it
    cached = found;
    return cached;
}

// Sets pageCount to a number of pages that can be expected to exist, and 0 while locked or when
// counting fails. The cache goes first, since its indices may no longer match the tree.
void DocumentCore::refreshPageCount(fz_context *ctx)
{
    forgetPageObjects(ctx);
    int count = 0;
    bool lastPageFound = false;
    const MuFailure f = muTry(ctx, [&] {
        if (!locked)
            count = fz_count_pages(ctx, doc);
    });
    if (f.failed() || count <= 0) {
        pageCount = 0;
        return;
    }
    // A lying /Count would make callers walk millions of pages that are not
    // there; check that the last page exists before trusting it. Looking
    // the last index up parses every page object before it in a flat tree
    // (tens of milliseconds at thousands of pages, all before the first
    // page shows). A root with as many kids as its /Count holds only pages
    // (MuPDF's own page map trusts the same), so its last kid, read alone,
    // answers; any other tree, or a last kid that is no page, is looked up.
    const MuFailure g = muTry(ctx, [&] {
        pdf_obj *root = pdf_dict_getp(ctx, pdf_trailer(ctx, pdf), "Root/Pages");
        pdf_obj *kids = pdf_dict_get(ctx, root, PDF_NAME(Kids));
        // With a /Count of 300 and 300 kids in the root, only kid 299 is read. With a /Count of
        // 300 and 10 kids, the kids are subtrees or the count is wrong, and index 299 is looked up
        // in the tree.
        if (pdf_array_len(ctx, kids) == count
            && pdf_to_int(ctx, pdf_dict_get(ctx, root, PDF_NAME(Count))) == count) {
            pdf_obj *last = pdf_array_get(ctx, kids, count - 1);
            pdf_obj *type = pdf_dict_get(ctx, last, PDF_NAME(Type));
            // A kid without /Type is taken for a page if it has no /Kids, so files that leave the
            // type out still get the quick answer.
            lastPageFound = pdf_is_dict(ctx, last)
                            && (type ? pdf_name_eq(ctx, type, PDF_NAME(Page))
                                     : !pdf_dict_get(ctx, last, PDF_NAME(Kids)));
        }
        if (!lastPageFound)
            lastPageFound = pdf_lookup_page_obj(ctx, pdf, count - 1) != nullptr;
    });
    if (!g.failed() && lastPageFound) {
        pageCount = count;
        return;
    }
    // The walk can only lower the count: a /Count of 1,000,000 over 12 real pages gives 12. If the
    // walk fails too, it returns 0 and the document shows no pages.
    pageCount = std::min(count, walkPageTree(ctx, pdf));
}

// Extracts the characters with MuPDF, then feeds them to the builder line by line with their
// bounds turned into page space. A null page or a failed extraction gives an empty text, not an
// error. The page index is stored in the result and otherwise used only when the page's own
// transform cannot be read.
PDFPageText readPageText(fz_context *ctx, DocumentCore &core, fz_page *page, int pageIndex)
{
    PDFPageText::Builder builder(pageIndex);
    fz_stext_page *stext = nullptr;
    if (page) {
        // Glyphs off the page are left out below (detail::isOffPage).
        fz_stext_options options{};
        const MuFailure f = muTry(ctx, [&] { stext = fz_new_stext_page_from_page(ctx, page, &options); });
        if (f.failed())
            stext = nullptr;
    }
    if (!stext)
        return std::move(builder).build();
    // From the loaded page's own object: looking the index up again walks
    // the page tree, in a flat tree past every page before it.
    PageTransform t;
    bool transformed = false;
    if (pdf_page *pp = pdf_page_from_fz_page(ctx, page)) {
        fz_matrix ctm = fz_identity;
        const MuFailure f = muTry(ctx, [&] {
            fz_rect media;
            pdf_page_obj_transform(ctx, pp->obj, &media, &ctm);
        });
        if (!f.failed()) {
            t.toDevice = ctm;
            t.toPage = fz_invert_matrix(ctm);
            transformed = true;
        }
    }
    if (!transformed)
        t = core.transformFor(ctx, pageIndex);
    const fz_rect pageBox = stext->mediabox;
    // Each character one or two units, and a line break before each line.
    qsizetype units = 0;
    // A first pass only to size the buffers. It also counts glyphs that the second pass leaves out
    // as off the page, so it may reserve a little too much. A character such as U+1F600 needs a
    // surrogate pair and counts as 2.
    for (fz_stext_block *block = stext->first_block; block; block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        for (fz_stext_line *line = block->u.t.first_line; line; line = line->next) {
            ++units;
            for (fz_stext_char *ch = line->first_char; ch; ch = ch->next)
                units += ch->c >= 0x10000 ? 2 : 1;
        }
    }
    builder.reserve(units);
    for (fz_stext_block *block = stext->first_block; block; block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        for (fz_stext_line *line = block->u.t.first_line; line; line = line->next) {
            for (fz_stext_char *ch = line->first_char; ch; ch = ch->next) {
                // fz_rect_from_quad, inline: it is called for every character.
                const fz_quad &q = ch->quad;
                auto lo = [](float a, float b) { return a < b ? a : b; };
                auto hi = [](float a, float b) { return a > b ? a : b; };
                // The corners of rotated or mirrored text come in any order, so the smallest and
                // largest of all four are taken. The box is still in device space, as pageBox is,
                // so the two can be compared; only glyphs that are kept are converted to page
                // space.
                const fz_rect box{lo(lo(q.ul.x, q.ur.x), lo(q.ll.x, q.lr.x)), lo(lo(q.ul.y, q.ur.y), lo(q.ll.y, q.lr.y)),
                                  hi(hi(q.ul.x, q.ur.x), hi(q.ll.x, q.lr.x)), hi(hi(q.ul.y, q.ur.y), hi(q.ll.y, q.lr.y))};
                if (isOffPage(pageBox, box))
                    continue;
                // A negative code would turn into a huge value as char32_t, so it becomes the
                // replacement character, which takes one unit just as the first pass counted it.
                const char32_t c = ch->c < 0 ? 0xFFFD : char32_t(ch->c);
                const fz_rect b = devicePageBox(t, box);
                builder.addCharacter(c, b.x0, b.y0, b.x1, b.y1);
            }
            builder.endLine();
        }
    }
    fz_drop_stext_page(ctx, stext);
    return std::move(builder).build();
}

// Gives a default PageTransform when the page has no object or its boxes cannot be read; callers
// get no sign of the failure.
PageTransform DocumentCore::transformFor(fz_context *ctx, int pageIndex)
{
    PageTransform t;
    fz_matrix ctm = fz_identity;
    pdf_obj *pageObj = pageObject(ctx, pageIndex);
    if (!pageObj)
        return t;
    const MuFailure f = muTry(ctx, [&] {
        fz_rect media;
        pdf_page_obj_transform(ctx, pageObj, &media, &ctm);
    });
    if (f.failed())
        return t;
    t.toDevice = ctm;
    t.toPage = fz_invert_matrix(ctm);
    return t;
}

// Turns a link URI into a page index and, where the link states one, a point in page space. Both
// coordinates must be finite for the point to be set; otherwise the destination names the page
// alone. A target outside the known pages gives nothing.
std::optional<PDFDestination> DocumentCore::resolveLinkURI(fz_context *ctx, const char *uri)
{
    int pageIndex = -1;
    float x = NAN, y = NAN;
    const MuFailure f = muTry(ctx, [&] {
        const fz_location loc = fz_resolve_link(ctx, doc, uri, &x, &y);
        pageIndex = fz_page_number_from_location(ctx, doc, loc);
    });
    if (f.failed() || pageIndex < 0 || pageIndex >= pageCount)
        return std::nullopt;
    PDFDestination dest;
    dest.pageIndex = pageIndex;
    if (std::isfinite(x) && std::isfinite(y))
        dest.point = devicePagePoint(transformFor(ctx, pageIndex), fz_make_point(x, y));
    return dest;
}

namespace {
constexpr char kNamedDestinationLink[] = "#nameddest=";
// Without the terminating zero, so 11: strncmp then compares the prefix alone, and adding the
// length to the URI lands on the first byte of the name.
constexpr std::size_t kNamedDestinationLinkLength = sizeof kNamedDestinationLink - 1;
} // namespace

// Named links go through the cached name map instead of MuPDF's own lookup. The name is
// percent-encoded in the URI, so "#nameddest=Part%201" looks up the bytes "Part 1". An unknown
// name gives a null object, which the two outer calls pass on as no destination.
std::optional<PDFDestination> DocumentCore::resolveInternalLink(fz_context *ctx, const char *uri)
{
    if (!uri)
        return std::nullopt;
    if (std::strncmp(uri, kNamedDestinationLink, kNamedDestinationLinkLength) == 0) {
        const QByteArray name = QByteArray::fromPercentEncoding(QByteArray(uri + kNamedDestinationLinkLength));
        return resolveExplicitDestination(ctx, explicitDestination(ctx, namedDestination(ctx, name)));
    }
    return resolveLinkURI(ctx, uri);
}

std::optional<PDFDestination> DocumentCore::resolveDestination(fz_context *ctx, pdf_obj *dest)
{
    return resolveExplicitDestination(ctx, explicitDestination(ctx, dest));
}

std::optional<PDFDestination> DocumentCore::resolveExplicitDestination(fz_context *ctx, pdf_obj *array)
{
    if (!array)
        return std::nullopt;
    char *uri = nullptr;
    const MuFailure f = muTry(ctx, [&] { uri = pdf_parse_link_dest(ctx, pdf, array); });
    if (f.failed() || !uri)
        return std::nullopt;
    std::optional<PDFDestination> out;
    // A result that is itself a named link is dropped, not looked up again, so resolving ends
    // here. The string was allocated by MuPDF for the caller and is freed on both paths.
    if (std::strncmp(uri, kNamedDestinationLink, kNamedDestinationLinkLength) != 0)
        out = resolveLinkURI(ctx, uri);
    fz_free(ctx, uri);
    return out;
}

// Follows names and /D entries until an explicit array is reached. A name that leads to a
// dictionary whose /D is an array takes three steps: name, dictionary, array. The result is
// borrowed from the document or the name map, so callers do not drop it.
pdf_obj *DocumentCore::explicitDestination(fz_context *ctx, pdf_obj *dest)
{
    // A name may stand for a dictionary whose /D is another name; a loop of
    // them ends after a few steps.
    for (int step = 0; dest && step < 10; ++step) {
        enum class Kind { other, array, dictionary, name };
        Kind kind = Kind::other;
        const char *key = nullptr;
        std::size_t length = 0;
        pdf_obj *inner = nullptr;
        const MuFailure f = muTry(ctx, [&] {
            if (pdf_is_array(ctx, dest)) {
                kind = Kind::array;
            } else if (pdf_is_dict(ctx, dest)) {
                kind = Kind::dictionary;
                inner = pdf_dict_get(ctx, dest, PDF_NAME(D));
            } else if (pdf_is_name(ctx, dest)) {
                kind = Kind::name;
                key = pdf_to_name(ctx, dest);
                length = std::strlen(key);
            } else if (pdf_is_string(ctx, dest)) {
                kind = Kind::name;
                key = pdf_to_str_buf(ctx, dest);
                // The length is taken from the string object because a PDF string may contain zero
                // bytes, where strlen would cut the name short.
                length = pdf_to_str_len(ctx, dest);
            }
        });
        if (f.failed())
            return nullptr;
        switch (kind) {
        case Kind::array:
            return dest;
        case Kind::dictionary:
            dest = inner;
            break;
        case Kind::name:
            dest = namedDestination(ctx, QByteArray(key, qsizetype(length)));
            break;
        case Kind::other:
            return nullptr;
        }
    }
    return nullptr;
}

pdf_obj *DocumentCore::namedDestination(fz_context *ctx, const QByteArray &name)
{
    if (locked)
        return nullptr;
    if (!namedDestinationsLoaded)
        loadNamedDestinations(ctx);
    return namedDestinations.value(name, nullptr);
}

namespace {

// A damaged or hostile name tree must not make the walk endless or huge.
constexpr int kMaxNameTreeNodes = 1 << 16;
constexpr qsizetype kMaxNamedDestinations = 1 << 20;

// One name and its value as read under fz_try; the key points into the
// document's own string, valid while the document is.
struct RawNamedDestination
{
    const char *key = nullptr;
    std::size_t length = 0;
    pdf_obj *value = nullptr;
};

} // namespace

void DocumentCore::loadNamedDestinations(fz_context *ctx)
{
    // Set before anything is read, so a name table that fails to load is not read again at every
    // lookup; the names collected up to then are what later calls find.
    namedDestinationsLoaded = true;
    // The first of a name wins: the old dictionary, then the tree in order.
    auto take = [&](const std::vector<RawNamedDestination> &raw) {
        for (const RawNamedDestination &entry : raw) {
            if (!entry.key || !entry.value || namedDestinations.size() >= kMaxNamedDestinations)
                continue;
            const QByteArray key(entry.key, qsizetype(entry.length));
            // The reference is taken only when the name is inserted. Taking it for a duplicate as
            // well would leave a count that nothing drops, as the destructor drops one per map
            // entry.
            if (!namedDestinations.contains(key))
                namedDestinations.insert(key, pdf_keep_obj(ctx, entry.value));
        }
    };

    pdf_obj *dictionary = nullptr;
    pdf_obj *tree = nullptr;
    int dictionaryCount = 0;
    MuFailure f = muTry(ctx, [&] {
        pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, pdf), PDF_NAME(Root));
        dictionary = pdf_resolve_indirect_chain(ctx, pdf_dict_get(ctx, root, PDF_NAME(Dests)));
        dictionaryCount = pdf_dict_len(ctx, dictionary);
        tree = pdf_dict_getp(ctx, root, "Names/Dests");
    });
    if (f.failed())
        return;

    if (dictionaryCount > 0) {
        // The cells are allocated before muTry and filled through a plain pointer, because MuPDF
        // raises errors with longjmp, which must not jump over C++ objects that need destroying.
        // If reading stops at entry 5, the later cells keep a null key and take skips them.
        std::vector<RawNamedDestination> raw(std::size_t(std::min<qsizetype>(dictionaryCount, kMaxNamedDestinations)));
        RawNamedDestination *cells = raw.data();
        const int count = int(raw.size());
        f = muTry(ctx, [&] {
            for (int i = 0; i < count; ++i) {
                const char *key = pdf_to_name(ctx, pdf_dict_get_key(ctx, dictionary, i));
                cells[i] = RawNamedDestination{key, std::strlen(key), pdf_dict_get_val(ctx, dictionary, i)};
            }
        });
        take(raw); // what was read before a failure still counts
    }

    // The tree, walked once with an explicit stack. Every node is resolved
    // once; a node that cannot be read is skipped with what hangs below it.
    std::vector<pdf_obj *> pending;
    if (tree)
        pending.push_back(tree);
    QSet<int> visited; // object numbers of the nodes seen: a cycle ends there
    int nodes = 0;
    while (!pending.empty() && nodes < kMaxNameTreeNodes && namedDestinations.size() < kMaxNamedDestinations) {
        pdf_obj *ref = pending.back();
        pending.pop_back();
        if (!ref)
            continue;
        ++nodes;
        int number = 0;
        pdf_obj *kids = nullptr;
        pdf_obj *names = nullptr;
        int kidCount = 0;
        int nameCount = 0;
        // Direct nodes have no object number and get 0, so they are not recorded as visited. A
        // cycle has to pass through an indirect reference, and that one is caught.
        f = muTry(ctx, [&] { number = pdf_is_indirect(ctx, ref) ? pdf_to_num(ctx, ref) : 0; });
        if (f.failed() || (number > 0 && visited.contains(number)))
            continue;
        if (number > 0)
            visited.insert(number);
        f = muTry(ctx, [&] {
            pdf_obj *node = pdf_resolve_indirect_chain(ctx, ref);
            if (!pdf_is_dict(ctx, node))
                return;
            kids = pdf_resolve_indirect_chain(ctx, pdf_dict_get(ctx, node, PDF_NAME(Kids)));
            kidCount = pdf_is_array(ctx, kids) ? pdf_array_len(ctx, kids) : 0;
            names = pdf_resolve_indirect_chain(ctx, pdf_dict_get(ctx, node, PDF_NAME(Names)));
            // Names and values alternate, so the count is of pairs: an array of 7 gives 3, and the
            // odd last element is ignored.
            nameCount = pdf_is_array(ctx, names) ? pdf_array_len(ctx, names) / 2 : 0;
        });
        if (f.failed())
            continue;
        kidCount = std::min(kidCount, kMaxNameTreeNodes - nodes);
        if (kidCount > 0) {
            // Reversed on the stack, so the first kid is walked first.
            const std::size_t at = pending.size();
            // Slots start as null and are filled from the end: kids A, B, C lie as C, B, A, and A
            // is popped first. If reading fails after A, the other two slots stay null and the
            // main loop drops them without counting them as nodes.
            pending.resize(at + std::size_t(kidCount), nullptr);
            pdf_obj **cells = pending.data() + at;
            const int count = kidCount;
            f = muTry(ctx, [&] {
                for (int i = 0; i < count; ++i)
                    cells[count - 1 - i] = pdf_array_get(ctx, kids, i);
            });
        }
        if (nameCount > 0) {
            std::vector<RawNamedDestination> raw(
                std::size_t(std::min<qsizetype>(nameCount, kMaxNamedDestinations - namedDestinations.size())));
            RawNamedDestination *cells = raw.data();
            const int count = int(raw.size());
            f = muTry(ctx, [&] {
                for (int i = 0; i < count; ++i) {
                    pdf_obj *key = pdf_array_get(ctx, names, 2 * i);
                    pdf_obj *value = pdf_array_get(ctx, names, 2 * i + 1);
                    if (pdf_is_string(ctx, key)) {
                        cells[i] = RawNamedDestination{pdf_to_str_buf(ctx, key), pdf_to_str_len(ctx, key), value};
                    } else if (pdf_is_name(ctx, key)) {
                        const char *text = pdf_to_name(ctx, key);
                        cells[i] = RawNamedDestination{text, std::strlen(text), value};
                    }
                }
            });
            take(raw);
        }
    }
}

// The list is dropped with the core's context and under its lock. The lock is released at the end
// of the body, before the core member is destroyed.
DisplayListData::~DisplayListData()
{
    if (!list)
        return;
    fz_context *ctx = core->context();
    std::lock_guard lock(core->mutex);
    fz_drop_display_list(ctx, list);
}

// Renders a region given in page space, or the media box when none is given. Returns a null image
// when there is nothing to draw (an empty region, a scale that is not positive and finite, less
// than one pixel) and throws when the result would be too large, memory runs out or drawing fails.
QImage renderWith(fz_context *ctx, const PageTransform &transform, const QRectF &mediaBox,
                  const PDFRenderOptions &options, RunFunction run, void *user)
{
    const QRectF region = options.region ? options.region->normalized() : mediaBox;
    const double scale = options.scale;
    if (!(scale > 0) || !std::isfinite(scale) || region.isEmpty())
        return {};
    const fz_rect area = fz_transform_rect(toFzRect(region), transform.toDevice);
    const double w = double(area.x1 - area.x0) * scale;
    const double h = double(area.y1 - area.y0) * scale;
    if (!std::isfinite(w) || !std::isfinite(h))
        throw PDFError(PDFErrorCode::imageTooLarge);
    // Clamped before the conversion, since a double too large for int has no defined result when
    // cast. One past the limit is enough for the check below to refuse it.
    const int pw = w > kMaxSide ? kMaxSide + 1 : truncatedPixels(w);
    const int ph = h > kMaxSide ? kMaxSide + 1 : truncatedPixels(h);
    if (pw <= 0 || ph <= 0)
        return {};
    if (pw > kMaxSide || ph > kMaxSide || double(pw) * double(ph) > kMaxPixels)
        throw PDFError(PDFErrorCode::imageTooLarge);

    const QImage::Format format = options.opaque ? QImage::Format_RGB888 : QImage::Format_ARGB32_Premultiplied;
    QImage image;
    if (options.makeImage)
        image = options.makeImage(QSize(pw, ph), format);
    // An image from makeImage is used only if its size and format match exactly, since MuPDF
    // writes into its memory by these numbers. Anything else, a null image included, is replaced
    // by a fresh one.
    if (image.size() != QSize(pw, ph) || image.format() != format)
        image = QImage(pw, ph, format);
    if (image.isNull())
        throw PDFError(PDFErrorCode::outOfMemory);

    // BGRA bytes with premultiplied alpha are Qt's ARGB32 premultiplied on
    // little-endian machines, and RGB bytes its RGB888, so MuPDF draws
    // straight into the image.
    const fz_matrix toPixels = fz_concat(fz_translate(-area.x0, -area.y0), fz_scale(float(scale), float(scale)));
    fz_pixmap *pix = nullptr;
    fz_device *dev = nullptr;
    unsigned char *samples = image.bits();
    // Rows may be longer than their pixels: Qt aligns the rows of images it allocates to 4 bytes,
    // so an RGB888 row 5 pixels wide has 15 bytes of colour and a stride of 16.
    const int stride = int(image.bytesPerLine());
    const MuFailure f = muTry(ctx, [&] {
        pix = options.opaque ? fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), pw, ph, nullptr, 0, stride, samples)
                             : fz_new_pixmap_with_data(ctx, fz_device_bgr(ctx), pw, ph, nullptr, 1, stride, samples);
        // Starts from opaque white in both formats, so the image with an alpha channel does not
        // get a transparent background either.
        fz_clear_pixmap_with_value(ctx, pix, 0xff);
        dev = fz_new_draw_device(ctx, fz_identity, pix);
        run(ctx, user, dev, toPixels, fz_make_rect(0, 0, float(pw), float(ph)));
        fz_close_device(ctx, dev);
    });
    // Runs after a failed drawing as well, before the error is thrown, so neither object leaks;
    // both may still be null, which the drop calls accept. The device goes before the pixmap it
    // draws into. The samples belong to the image and outlive the pixmap.
    const MuFailure dropped = muTry(ctx, [&] {
        fz_drop_device(ctx, dev);
        fz_drop_pixmap(ctx, pix);
    });
    (void)dropped;
    throwIfFailed(f, PDFErrorCode::renderFailed);
    return image;
}

// Reads a PDF date and converts it to UTC. Fields missing from the end take their lowest value, so
// a year alone means midnight on 1 January. The pattern is not anchored at the end, so text after
// the date is ignored. Values out of range, such as month 13, give nullopt.
std::optional<QDateTime> parsePDFDate(const QString &input)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^\s*(?:D:)?(\d{4})(\d{2})?(\d{2})?(\d{2})?(\d{2})?(\d{2})?\s*(?:([Zz+\-])\s*(\d{2})?'?(\d{2})?'?)?)"));
    const QRegularExpressionMatch m = re.match(input);
    if (!m.hasMatch())
        return std::nullopt;
    auto part = [&](int i, int fallback) {
        const QString s = m.captured(i);
        return s.isEmpty() ? fallback : s.toInt();
    };
    const QDate date(part(1, 0), part(2, 1), part(3, 1));
    const QTime time(part(4, 0), part(5, 0), part(6, 0));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    int offsetSeconds = 0;
    const QString sign = m.captured(7);
    // The offset says how far local time is ahead of UTC, so toUTC takes it away: 14:30 with
    // +05'30' is 19,800 seconds ahead and becomes 09:00. With Z or no sign the offset stays 0 and
    // the time is read as UTC.
    if (sign == QLatin1String("+") || sign == QLatin1String("-")) {
        const int hours = part(8, 0);
        const int minutes = part(9, 0);
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSeconds = (hours * 3600 + minutes * 60) * (sign == QLatin1String("-") ? -1 : 1);
    }
    const QDateTime local(date, time, QTimeZone(offsetSeconds));
    return local.toUTC();
}

} // namespace vesk::pdf::detail
