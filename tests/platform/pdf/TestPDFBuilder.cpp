/*
 * Turns a TestPDF description into PDF bytes through MuPDF's object API, and also writes one kind
 * of PDF by hand and finds installed manuals to test with. buildPDF first turns the spec's text
 * into byte strings and content streams, then makes fonts, forms, shading and pages, then
 * annotations, outline and catalogue entries, and at last serialises into a memory buffer. That
 * order matters because links, outline items and named destinations look up page objects, which
 * must already be in the page tree. The helpers run inside buildPDF's fz_try, so the strings they
 * convert are parked in a shared Strings object that outlives it. A MuPDF error leaves as
 * std::runtime_error, after the document and context are dropped.
 */
#include "TestPDFBuilder.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstring>
#include <deque>
#include <stdexcept>

namespace vesk::pdf::test {
namespace {

// Keeps converted strings alive outside the fz_try frame, so a MuPDF
// failure never skips a destructor.
struct Strings
{
    // A deque does not move its elements on push_back, so pointers handed out earlier stay valid
    // while later strings are added. They last as long as this object does.
    std::deque<QByteArray> store;
    // UTF-8, the form pdf_dict_put_text_string expects; it picks the PDF string encoding itself.
    const char *operator()(const QString &s)
    {
        store.push_back(s.toUtf8());
        return store.back().constData();
    }
    // One byte per character, for strings that are written as raw bytes: destination names and
    // default appearances. The sort in buildPDF compares the same Latin-1 bytes.
    const char *latin1(const QString &s)
    {
        store.push_back(s.toLatin1());
        return store.back().constData();
    }
};

// Makes the text fit for a PDF literal string, where a bare parenthesis or backslash would be read
// as syntax: "a(b" becomes "a\(b". The text goes through Latin-1 to suit the font's encoding, so
// characters outside it do not survive.
QByteArray escaped(const QString &text)
{
    QByteArray out;
    for (char c : text.toLatin1()) {
        if (c == '(' || c == ')' || c == '\\')
            out.append('\\');
        out.append(c);
    }
    return out;
}

// Each text gets its own BT/ET pair. BT resets the text matrix, so Td's offset acts as an absolute
// position on the page and one text cannot shift the next. The extra content follows unescaped and
// unchecked, which lets tests pass in drawing operators or broken syntax.
QByteArray contentFor(const TestPage &page)
{
    QByteArray out;
    for (const TestText &t : page.texts) {
        out += "BT /" + QByteArray(page.brokenFont ? "F2" : "F1") + " " + QByteArray::number(t.fontSize)
               + " Tf " + QByteArray::number(t.origin.x()) + " " + QByteArray::number(t.origin.y())
               + " Td (" + escaped(t.text) + ") Tj ET\n";
    }
    out += page.extraContent;
    return out;
}

// Both sides keep y as given, with no flip: Qt's top becomes the lower edge y0 in PDF space.
// QRectF(200, 320, 100, 60) gives (200, 320, 300, 380). Normalizing first keeps x0 <= x1 and y0 <=
// y1 for rectangles with negative sizes.
fz_rect rectOf(const QRectF &r)
{
    const QRectF n = r.normalized();
    return fz_make_rect(float(n.left()), float(n.top()), float(n.right()), float(n.bottom()));
}

// Builds [page /XYZ x y 0] and returns a reference the caller must drop or hand over. The page is
// an index from 0 and must already be in the page tree, or the lookup throws.
pdf_obj *destination(fz_context *ctx, pdf_document *doc, int page, QPointF point)
{
    pdf_obj *dest = pdf_new_array(ctx, doc, 5);
    pdf_array_push(ctx, dest, pdf_lookup_page_obj(ctx, doc, page));
    pdf_array_push_name(ctx, dest, "XYZ");
    pdf_array_push_real(ctx, dest, point.x());
    pdf_array_push_real(ctx, dest, point.y());
    // A zoom of 0 tells viewers to keep the current one.
    pdf_array_push_int(ctx, dest, 0);
    return dest;
}

// A GoTo action to a named destination: the name as a string (the name
// tree's keys) or as a name object (the older dictionary's keys).
pdf_obj *goToName(fz_context *ctx, pdf_document *doc, const char *name, bool asNameObject)
{
    pdf_obj *action = pdf_new_dict(ctx, doc, 2);
    pdf_dict_put(ctx, action, PDF_NAME(S), PDF_NAME(GoTo));
    if (asNameObject)
        pdf_dict_put_name(ctx, action, PDF_NAME(D), name);
    else
        pdf_dict_put_string(ctx, action, PDF_NAME(D), name, std::strlen(name));
    return action;
}

// `sorted`: by name, as the tree's leaves and limits need.
void addNamedDestinations(fz_context *ctx, pdf_document *doc, pdf_obj *root,
                          const std::vector<TestNamedDestination> &sorted, bool inDictionary, Strings &str)
{
    // Returns an owned reference, handed on below by the _drop calls. A destination is either the
    // bare array or a dictionary holding that array under D; PDF allows both for named
    // destinations.
    auto valueOf = [&](const TestNamedDestination &d) {
        pdf_obj *array = destination(ctx, doc, d.page, d.point);
        if (!d.asDictionary)
            return array;
        pdf_obj *dict = pdf_new_dict(ctx, doc, 1);
        pdf_dict_put_drop(ctx, dict, PDF_NAME(D), array);
        return dict;
    };
    // The older layout: a plain dictionary in the catalogue from name to destination. It needs no
    // order and no limits, so the tree below is skipped.
    if (inDictionary) {
        pdf_obj *dests = pdf_dict_put_dict(ctx, root, PDF_NAME(Dests), int(sorted.size()));
        for (const TestNamedDestination &d : sorted)
            pdf_dict_puts_drop(ctx, dests, str.latin1(d.name), valueOf(d));
        return;
    }
    // The newer layout: a name tree under Names/Dests whose root has only Kids. Splitting the
    // names over several leaves makes a reader walk the tree rather than find everything in one
    // node.
    pdf_obj *names = pdf_dict_put_dict(ctx, root, PDF_NAME(Names), 1);
    pdf_obj *tree = pdf_add_new_dict(ctx, doc, 1);
    pdf_obj *kids = pdf_dict_put_array(ctx, tree, PDF_NAME(Kids), 4);
    // Two names to a leaf. Five names give leaves of 2, 2 and 1, and the last leaf has the same
    // name as its lower and upper limit.
    for (std::size_t i = 0; i < sorted.size(); i += 2) {
        const std::size_t end = std::min(i + 2, sorted.size());
        pdf_obj *leaf = pdf_add_new_dict(ctx, doc, 2);
        pdf_obj *limits = pdf_dict_put_array(ctx, leaf, PDF_NAME(Limits), 2);
        // A flat array that alternates key and value, so each round below must push exactly one
        // name and then its destination.
        pdf_obj *pairs = pdf_dict_put_array(ctx, leaf, PDF_NAME(Names), 4);
        for (std::size_t k = i; k < end; ++k) {
            const char *name = str.latin1(sorted[k].name);
            pdf_array_push_string(ctx, pairs, name, std::strlen(name));
            pdf_array_push_drop(ctx, pairs, valueOf(sorted[k]));
        }
        // Limits are the least and greatest key in the leaf. Taking the first and last entries is
        // right only because the input is sorted; otherwise a lookup by limits could pass over the
        // leaf that holds the name.
        const char *first = str.latin1(sorted[i].name);
        const char *last = str.latin1(sorted[end - 1].name);
        pdf_array_push_string(ctx, limits, first, std::strlen(first));
        pdf_array_push_string(ctx, limits, last, std::strlen(last));
        pdf_array_push_drop(ctx, kids, leaf);
    }
    pdf_dict_put_drop(ctx, names, PDF_NAME(Dests), tree);
}

// Builds one level of the outline as a linked list under `parent` and calls itself for children.
// It sets the parent's Last itself but returns the first item for the caller to store as First;
// with no items it returns null and leaves the parent alone.
pdf_obj *addOutlineItems(fz_context *ctx, pdf_document *doc, pdf_obj *parent,
                         const std::vector<TestOutlineItem> &items, Strings &str, bool cyclic,
                         bool namesAsNameObjects)
{
    pdf_obj *first = nullptr;
    pdf_obj *prev = nullptr;
    for (const TestOutlineItem &item : items) {
        pdf_obj *obj = pdf_add_new_dict(ctx, doc, 6);
        pdf_dict_put_text_string(ctx, obj, PDF_NAME(Title), str(item.title));
        pdf_dict_put(ctx, obj, PDF_NAME(Parent), parent);
        // A name wins over a page: when destinationName is set, the item's page and point are
        // ignored. Named targets go through an action (A), explicit ones straight into Dest.
        if (item.destinationName)
            pdf_dict_put_drop(ctx, obj, PDF_NAME(A),
                              goToName(ctx, doc, str.latin1(*item.destinationName), namesAsNameObjects));
        else
            pdf_dict_put_drop(ctx, obj, PDF_NAME(Dest), destination(ctx, doc, item.page, item.point));
        if (!item.children.empty()) {
            // The cyclic flag is not passed down, so only the top level can be made to loop.
            pdf_obj *firstChild = addOutlineItems(ctx, doc, obj, item.children, str, false, namesAsNameObjects);
            pdf_dict_put(ctx, obj, PDF_NAME(First), firstChild);
            int n = int(item.children.size());
            // The sign of Count carries the open state: three children are written as 3 when the
            // item is open and as -3 when it is closed.
            pdf_dict_put_int(ctx, obj, PDF_NAME(Count), item.open ? n : -n);
        }
        if (prev) {
            pdf_dict_put(ctx, prev, PDF_NAME(Next), obj);
            pdf_dict_put(ctx, obj, PDF_NAME(Prev), prev);
        } else {
            first = obj;
        }
        // Our reference to an item is let go once its successor is linked, except for the first,
        // which is returned. With items A, B and C, B is dropped when C arrives, C after the loop,
        // and A is left for the caller.
        if (prev && prev != first)
            pdf_drop_obj(ctx, prev);
        prev = obj;
    }
    if (prev) {
        pdf_dict_put(ctx, parent, PDF_NAME(Last), prev);
        // Closes the sibling chain into a ring, for testing readers that follow Next. With a
        // single item, prev and first are the same object and its Next points to itself.
        if (cyclic && first)
            pdf_dict_put(ctx, prev, PDF_NAME(Next), first);
        if (prev != first)
            pdf_drop_obj(ctx, prev);
    }
    return first;
}

// Links come before other annotations in the Annots array, each in the order of the spec. A page
// with neither gets no Annots entry at all.
void addAnnotations(fz_context *ctx, pdf_document *doc, pdf_obj *pageObj, const TestPage &page,
                    Strings &str, bool namesAsNameObjects)
{
    if (page.links.empty() && page.annotations.empty())
        return;
    pdf_obj *annots = pdf_dict_put_array(ctx, pageObj, PDF_NAME(Annots), 4);
    for (const TestLink &link : page.links) {
        pdf_obj *a = pdf_add_new_dict(ctx, doc, 6);
        pdf_dict_put(ctx, a, PDF_NAME(Type), PDF_NAME(Annot));
        pdf_dict_put(ctx, a, PDF_NAME(Subtype), PDF_NAME(Link));
        pdf_dict_put_rect(ctx, a, PDF_NAME(Rect), rectOf(link.rect));
        // One target at most, in the order URI, name, page. A link with none of them is still
        // written, with neither action nor destination.
        if (link.uri) {
            pdf_obj *action = pdf_dict_put_dict(ctx, a, PDF_NAME(A), 2);
            pdf_dict_put(ctx, action, PDF_NAME(S), PDF_NAME(URI));
            pdf_dict_put_text_string(ctx, action, PDF_NAME(URI), str(*link.uri));
        } else if (link.targetName) {
            pdf_dict_put_drop(ctx, a, PDF_NAME(A), goToName(ctx, doc, str.latin1(*link.targetName), namesAsNameObjects));
        } else if (link.targetPage) {
            pdf_dict_put_drop(ctx, a, PDF_NAME(Dest), destination(ctx, doc, *link.targetPage, link.targetPoint));
        }
        // The array takes over the reference, so `a` must not be dropped again.
        pdf_array_push_drop(ctx, annots, a);
    }
    for (const TestAnnotation &t : page.annotations) {
        pdf_obj *a = pdf_add_new_dict(ctx, doc, 8);
        pdf_dict_put(ctx, a, PDF_NAME(Type), PDF_NAME(Annot));
        pdf_dict_put_name(ctx, a, PDF_NAME(Subtype), str(t.subtype));
        pdf_dict_put_rect(ctx, a, PDF_NAME(Rect), rectOf(t.rect));
        if (!t.quadPoints.empty()) {
            // Two numbers a point, in the order given, so one quad of four points makes eight
            // entries. Nothing here reorders the corners.
            pdf_obj *qp = pdf_dict_put_array(ctx, a, PDF_NAME(QuadPoints), int(t.quadPoints.size() * 2));
            for (const QPointF &p : t.quadPoints) {
                pdf_array_push_real(ctx, qp, p.x());
                pdf_array_push_real(ctx, qp, p.y());
            }
        }
        if (t.color) {
            // Three entries make C an RGB colour with components from 0 to 1; the colour's own
            // alpha is not written, opacity goes into CA below.
            pdf_obj *c = pdf_dict_put_array(ctx, a, PDF_NAME(C), 3);
            pdf_array_push_real(ctx, c, t.color->redF());
            pdf_array_push_real(ctx, c, t.color->greenF());
            pdf_array_push_real(ctx, c, t.color->blueF());
        }
        if (t.opacity)
            pdf_dict_put_real(ctx, a, PDF_NAME(CA), *t.opacity);
        if (t.contents)
            pdf_dict_put_text_string(ctx, a, PDF_NAME(Contents), str(*t.contents));
        if (t.title)
            pdf_dict_put_text_string(ctx, a, PDF_NAME(T), str(*t.title));
        // DA holds content stream operators, not readable text, so it is stored as a byte string
        // and not through the text string call.
        if (t.defaultAppearance) {
            const char *da = str.latin1(*t.defaultAppearance);
            pdf_dict_put_string(ctx, a, PDF_NAME(DA), da, std::strlen(da));
        }
        if (t.alternateName)
            pdf_dict_put_text_string(ctx, a, PDF_NAME(TU), str(*t.alternateName));
        // Puts a name or alternate name on a separate parent object, as form fields do when a
        // widget inherits from its field. The annotation may have its own T and TU as well.
        if (t.parentName || t.parentAlternateName) {
            pdf_obj *parent = pdf_add_new_dict(ctx, doc, 2);
            if (t.parentName)
                pdf_dict_put_text_string(ctx, parent, PDF_NAME(T), str(*t.parentName));
            if (t.parentAlternateName)
                pdf_dict_put_text_string(ctx, parent, PDF_NAME(TU), str(*t.parentAlternateName));
            // pdf_dict_put takes a reference of its own, so ours is dropped right after.
            pdf_dict_put(ctx, a, PDF_NAME(Parent), parent);
            pdf_drop_obj(ctx, parent);
        }
        pdf_array_push_drop(ctx, annots, a);
    }
}

} // namespace

// Returns the finished file as bytes, or throws std::runtime_error with MuPDF's message.
QByteArray buildPDF(const TestPDF &spec)
{
    fz_context *ctx = fz_new_context(nullptr, nullptr, FZ_STORE_UNLIMITED);
    if (!ctx)
        throw std::runtime_error("no MuPDF context");
    // Declared before fz_try, like the contents and sorted names below: MuPDF reports errors with
    // longjmp, which does not run the destructors of C++ objects created inside the block.
    Strings str;
    std::vector<QByteArray> contents;
    for (const TestPage &p : spec.pages)
        contents.push_back(contentFor(p));
    // Sorted on a copy, by the bytes that will be written as keys, since the name tree's limits
    // are compared in that form.
    std::vector<TestNamedDestination> sortedNames = spec.namedDestinations;
    std::sort(sortedNames.begin(), sortedNames.end(),
              [](const auto &a, const auto &b) { return a.name.toLatin1() < b.name.toLatin1(); });

    pdf_document *doc = nullptr;
    fz_buffer *out = nullptr;
    fz_output *output = nullptr;
    fz_font *helvetica = nullptr;
    fz_buffer *junk = nullptr;
    QByteArray result;
    bool failed = false;
    char message[256] = {};
    // fz_var keeps these variables out of registers, so a value assigned inside fz_try is still
    // there after a longjmp and the cleanup sees the real pointers.
    fz_var(doc);
    fz_var(out);
    fz_var(output);
    fz_var(helvetica);
    fz_var(junk);
    fz_var(failed);
    fz_try(ctx)
    {
        doc = pdf_create_document(ctx);
        helvetica = fz_new_base14_font(ctx, "Helvetica");
        pdf_obj *font = pdf_add_simple_font(ctx, doc, helvetica, PDF_SIMPLE_ENCODING_LATIN);

        // A TrueType font whose program is garbage.
        static const char garbage[] = "this is not a font program at all \x01\x02\x03";
        // MuPDF copies the bytes, including the closing zero that sizeof counts.
        junk = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<const unsigned char *>(garbage), sizeof garbage);
        // Everything around the font program is well formed, so the trouble shows up only when a
        // reader loads FontFile2. Pages select this font as F2 through brokenFont.
        pdf_obj *broken = pdf_add_new_dict(ctx, doc, 5);
        pdf_dict_put(ctx, broken, PDF_NAME(Type), PDF_NAME(Font));
        pdf_dict_put(ctx, broken, PDF_NAME(Subtype), PDF_NAME(TrueType));
        pdf_dict_put_name(ctx, broken, PDF_NAME(BaseFont), "Broken");
        pdf_obj *descriptor = pdf_dict_put_dict(ctx, broken, PDF_NAME(FontDescriptor), 4);
        pdf_dict_put(ctx, descriptor, PDF_NAME(Type), PDF_NAME(FontDescriptor));
        pdf_dict_put_name(ctx, descriptor, PDF_NAME(FontName), "Broken");
        pdf_dict_put_int(ctx, descriptor, PDF_NAME(Flags), 32);
        pdf_dict_put_drop(ctx, descriptor, PDF_NAME(FontFile2), pdf_add_stream(ctx, doc, junk, nullptr, 0));

        // A page-sized form with `content`, and `inner` as /Fm2 in its own
        // resources when given.
        auto addForm = [&](const QByteArray &content, pdf_obj *inner) {
            fz_buffer *formContent = fz_new_buffer_from_copied_data(
                ctx, reinterpret_cast<const unsigned char *>(content.constData()), std::size_t(content.size()));
            // pdf_add_stream returns the reference that addForm passes on; the dictionary and
            // buffer made here are dropped once the stream is added. Without `inner` the form has
            // no Resources entry.
            pdf_obj *formDict = pdf_new_dict(ctx, doc, 4);
            pdf_dict_put(ctx, formDict, PDF_NAME(Type), PDF_NAME(XObject));
            pdf_dict_put(ctx, formDict, PDF_NAME(Subtype), PDF_NAME(Form));
            pdf_dict_put_rect(ctx, formDict, PDF_NAME(BBox), fz_make_rect(0, 0, 612, 792));
            if (inner) {
                pdf_obj *res = pdf_dict_put_dict(ctx, formDict, PDF_NAME(Resources), 1);
                pdf_obj *xobjects = pdf_dict_put_dict(ctx, res, PDF_NAME(XObject), 1);
                pdf_dict_puts(ctx, xobjects, "Fm2", inner);
            }
            pdf_obj *added = pdf_add_stream(ctx, doc, formContent, formDict, 0);
            pdf_drop_obj(ctx, formDict);
            fz_drop_buffer(ctx, formContent);
            return added;
        };
        // Stays null without shared content, and the pages then get no XObject resources. An inner
        // form is made only along with an outer one, since nothing else would refer to it.
        pdf_obj *form = nullptr;
        if (!spec.sharedFormContent.isEmpty()) {
            pdf_obj *inner = spec.innerFormContent.isEmpty() ? nullptr : addForm(spec.innerFormContent, nullptr);
            form = addForm(spec.sharedFormContent, inner);
            pdf_drop_obj(ctx, inner);
        }
        // An axial shading along x, from red at 0 to blue at 612, with a linear function (N is 1).
        // Halfway, at x = 306, the colour is (0.5, 0, 0.5). It has no Extend, so it paints nothing
        // beyond those two ends.
        pdf_obj *shading = pdf_add_new_dict(ctx, doc, 4);
        pdf_dict_put_int(ctx, shading, PDF_NAME(ShadingType), 2);
        pdf_dict_put(ctx, shading, PDF_NAME(ColorSpace), PDF_NAME(DeviceRGB));
        pdf_obj *coords = pdf_dict_put_array(ctx, shading, PDF_NAME(Coords), 4);
        for (int v : {0, 0, 612, 0})
            pdf_array_push_int(ctx, coords, v);
        pdf_obj *fn = pdf_dict_put_dict(ctx, shading, PDF_NAME(Function), 4);
        pdf_dict_put_int(ctx, fn, PDF_NAME(FunctionType), 2);
        pdf_obj *domain = pdf_dict_put_array(ctx, fn, PDF_NAME(Domain), 2);
        pdf_array_push_int(ctx, domain, 0);
        pdf_array_push_int(ctx, domain, 1);
        pdf_obj *c0 = pdf_dict_put_array(ctx, fn, PDF_NAME(C0), 3);
        for (int v : {1, 0, 0})
            pdf_array_push_int(ctx, c0, v);
        pdf_obj *c1 = pdf_dict_put_array(ctx, fn, PDF_NAME(C1), 3);
        for (int v : {0, 0, 1})
            pdf_array_push_int(ctx, c1, v);
        pdf_dict_put_int(ctx, fn, PDF_NAME(N), 1);

        for (std::size_t i = 0; i < spec.pages.size(); ++i) {
            const TestPage &p = spec.pages[i];
            // The resource dictionary is new for each page, but the fonts, shading and form in it
            // are the same indirect objects. That is what makes a form truly shared: a change to
            // the object itself would show on each page that draws it.
            pdf_obj *resources = pdf_new_dict(ctx, doc, 1);
            pdf_obj *fonts = pdf_dict_put_dict(ctx, resources, PDF_NAME(Font), 2);
            pdf_dict_puts(ctx, fonts, "F1", font);
            pdf_dict_puts(ctx, fonts, "F2", broken);
            pdf_obj *shadings = pdf_dict_put_dict(ctx, resources, PDF_NAME(Shading), 1);
            pdf_dict_puts(ctx, shadings, "Sh1", shading);
            if (form) {
                pdf_obj *xobjects = pdf_dict_put_dict(ctx, resources, PDF_NAME(XObject), 1);
                pdf_dict_puts(ctx, xobjects, "Fm1", form);
            }
            fz_buffer *buf = fz_new_buffer_from_copied_data(
                ctx, reinterpret_cast<const unsigned char *>(contents[i].constData()), std::size_t(contents[i].size()));
            // This only creates the page object; it joins the page tree with pdf_insert_page,
            // where -1 means at the end, so pages keep the order of the spec.
            pdf_obj *page = pdf_add_page(ctx, doc, rectOf(p.mediaBox), p.rotate, resources, buf);
            fz_drop_buffer(ctx, buf);
            pdf_drop_obj(ctx, resources);
            if (p.cropBox)
                pdf_dict_put_rect(ctx, page, PDF_NAME(CropBox), rectOf(*p.cropBox));
            pdf_insert_page(ctx, doc, -1, page);
            pdf_drop_obj(ctx, page);
        }
        // A second loop, because a link may point forward: a link on page 0 to page 2 needs page 2
        // in the tree before its destination can be built.
        for (std::size_t i = 0; i < spec.pages.size(); ++i)
            addAnnotations(ctx, doc, pdf_lookup_page_obj(ctx, doc, int(i)), spec.pages[i], str,
                           spec.namedDestinationsInDictionary);
        // The document holds these objects through the pages by now, so the local references can
        // go. pdf_drop_obj accepts null, which `form` may be.
        pdf_drop_obj(ctx, broken);
        pdf_drop_obj(ctx, font);
        pdf_drop_obj(ctx, form);
        pdf_drop_obj(ctx, shading);

        // A borrowed reference, not to be dropped.
        pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
        if (!spec.outline.empty()) {
            pdf_obj *outlines = pdf_add_new_dict(ctx, doc, 4);
            pdf_dict_put(ctx, outlines, PDF_NAME(Type), PDF_NAME(Outlines));
            // Also sets Last on `outlines`; First is set here from the returned item, whose
            // reference is then dropped.
            pdf_obj *first = addOutlineItems(ctx, doc, outlines, spec.outline, str, spec.cyclicOutline,
                                             spec.namedDestinationsInDictionary);
            pdf_dict_put(ctx, outlines, PDF_NAME(First), first);
            pdf_dict_put_int(ctx, outlines, PDF_NAME(Count), int(spec.outline.size()));
            pdf_drop_obj(ctx, first);
            pdf_dict_put_drop(ctx, root, PDF_NAME(Outlines), outlines);
        }
        if (!sortedNames.empty())
            addNamedDestinations(ctx, doc, root, sortedNames, spec.namedDestinationsInDictionary, str);
        if (spec.language)
            pdf_dict_put_text_string(ctx, root, PDF_NAME(Lang), str(*spec.language));
        if (spec.marked) {
            pdf_obj *mark = pdf_new_dict(ctx, doc, 1);
            pdf_dict_puts(ctx, mark, "Marked", PDF_TRUE);
            pdf_dict_puts_drop(ctx, root, "MarkInfo", mark);
        }
        // Only the root with its type: enough for a document to have a structure tree, with no
        // elements in it.
        if (spec.structureTree) {
            pdf_obj *tree = pdf_add_new_dict(ctx, doc, 1);
            pdf_dict_put_name(ctx, tree, PDF_NAME(Type), "StructTreeRoot");
            pdf_dict_puts_drop(ctx, root, "StructTreeRoot", tree);
        }
        // A number tree in one node: Nums alternates a page index from 0 with its label
        // dictionary. Roman numerals from page 0 and decimals from page 4 give [0 <</S/r>> 4
        // <</S/D>>]. Readers expect ascending keys and nothing sorts them here, so the spec must
        // list its ranges in page order.
        if (!spec.pageLabels.empty()) {
            pdf_obj *labels = pdf_new_dict(ctx, doc, 1);
            pdf_obj *nums = pdf_dict_put_array(ctx, labels, PDF_NAME(Nums), 4);
            for (const TestPageLabelRange &r : spec.pageLabels) {
                pdf_array_push_int(ctx, nums, r.startPage);
                pdf_obj *d = pdf_new_dict(ctx, doc, 3);
                if (!r.style.isEmpty())
                    pdf_dict_put_name(ctx, d, PDF_NAME(S), str(r.style));
                if (!r.prefix.isEmpty())
                    pdf_dict_put_text_string(ctx, d, PDF_NAME(P), str(r.prefix));
                // St defaults to 1 in PDF, so it is written only for another start. In the same
                // way, an empty style or prefix leaves its key out.
                if (r.first != 1)
                    pdf_dict_puts_drop(ctx, d, "St", pdf_new_int(ctx, r.first));
                pdf_array_push_drop(ctx, nums, d);
            }
            pdf_dict_puts_drop(ctx, root, "PageLabels", labels);
        }
        if (spec.openActionScript) {
            pdf_obj *action = pdf_new_dict(ctx, doc, 2);
            pdf_dict_put(ctx, action, PDF_NAME(S), PDF_NAME(JavaScript));
            pdf_dict_put_text_string(ctx, action, PDF_NAME(JS), "app.alert('opened'); this.print();");
            pdf_dict_puts_drop(ctx, root, "OpenAction", action);
        }

        // No Info dictionary is written unless a field is set. An optional that holds an empty
        // string counts as set, so "absent" and "empty" can be told apart in tests.
        const bool anyInfo = spec.title || spec.author || spec.subject || spec.keywords || spec.creator
                             || spec.producer || spec.creationDate;
        if (anyInfo) {
            pdf_obj *info = pdf_add_new_dict(ctx, doc, 8);
            auto put = [&](pdf_obj *key, const std::optional<QString> &v) {
                if (v)
                    pdf_dict_put_text_string(ctx, info, key, str(*v));
            };
            put(PDF_NAME(Title), spec.title);
            put(PDF_NAME(Author), spec.author);
            put(PDF_NAME(Subject), spec.subject);
            put(PDF_NAME(Keywords), spec.keywords);
            put(PDF_NAME(Creator), spec.creator);
            put(PDF_NAME(Producer), spec.producer);
            // Written exactly as given, so the spec has to supply PDF's own date syntax.
            put(PDF_NAME(CreationDate), spec.creationDate);
            pdf_dict_put_drop(ctx, pdf_trailer(ctx, doc), PDF_NAME(Info), info);
        }

        pdf_write_options opts = pdf_default_write_options;
        // One password is enough to turn encryption on; the other is then passed as an empty
        // string. Permissions are part of the encryption data, so they have no effect on a file
        // without a password. A password longer than MuPDF's fixed array is cut to fit.
        if (spec.userPassword || spec.ownerPassword) {
            opts.do_encrypt = PDF_ENCRYPT_AES_256;
            opts.permissions = spec.permissions;
            fz_strlcpy(opts.upwd_utf8, spec.userPassword ? str(*spec.userPassword) : "", sizeof opts.upwd_utf8);
            fz_strlcpy(opts.opwd_utf8, spec.ownerPassword ? str(*spec.ownerPassword) : "", sizeof opts.opwd_utf8);
        }
        out = fz_new_buffer(ctx, 4096);
        output = fz_new_output_with_buffer(ctx, out);
        pdf_write_document(ctx, doc, output, &opts);
        // Closing flushes what the output still holds into the buffer, so it has to come before
        // the bytes are read, and before the drop below.
        fz_close_output(ctx, output);
    }
    fz_always(ctx)
    {
        // Runs on success and on failure. `out` is not dropped here because the result is still to
        // be copied from it.
        fz_drop_output(ctx, output);
        fz_drop_font(ctx, helvetica);
        fz_drop_buffer(ctx, junk);
    }
    fz_catch(ctx)
    {
        failed = true;
        // The message belongs to the context, which is dropped before the throw, so it is copied
        // to the stack first.
        fz_strlcpy(message, fz_caught_message(ctx), sizeof message);
    }
    if (!failed) {
        unsigned char *data = nullptr;
        const std::size_t len = fz_buffer_storage(ctx, out, &data);
        // The storage pointer refers to the buffer's own memory; this makes a deep copy, so it
        // must come before the buffer is dropped.
        result = QByteArray(reinterpret_cast<const char *>(data), qsizetype(len));
    }
    // After a failure these may still be null, which the drop functions accept. The context goes
    // last, since the other drops need it, and the exception is thrown only after all of that.
    fz_drop_buffer(ctx, out);
    pdf_drop_document(ctx, doc);
    fz_drop_context(ctx);
    if (failed)
        throw std::runtime_error(message);
    return result;
}

// The bytes are built before the file is opened, so a spec that fails to build leaves an existing
// file as it was. A file that cannot be opened or a short write throws.
void writePDF(const QString &path, const TestPDF &spec)
{
    const QByteArray bytes = buildPDF(spec);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write test PDF");
}

// One text a line in 12 point type, from (72, 720) down in steps of 14, so the third line sits at
// y = 692. Nothing wraps or starts a new page: the 52nd line is at y = 6 and the 53rd falls below
// zero.
TestPage textPage(const std::vector<QString> &lines)
{
    TestPage page;
    double y = 720;
    for (const QString &line : lines) {
        page.texts.push_back(TestText{QPointF(72, y), line, 12});
        y -= 14;
    }
    return page;
}

// Writes the file by hand, object by object, with a form shared by all pages that fills a band
// with a stitched gradient. `document` goes into the text, so files made with different numbers
// differ in content.
QByteArray stitchedShadingPDF(int document, int pages)
{
    QByteArray out = "%PDF-1.5\n";
    std::vector<qint64> offsets;
    // An object's number is its place in `offsets`, so the calls below must come in exactly the
    // order that the hard-coded references assume. The offset is noted before the object is
    // appended, as the xref table needs the position of its first byte.
    auto object = [&](const QByteArray &body) {
        offsets.push_back(out.size());
        out += QByteArray::number(qint64(offsets.size())) + " 0 obj\n" + body + "\nendobj\n";
    };
    auto stream = [&](const QByteArray &dict, const QByteArray &data) {
        // Length counts the data alone; the newline before endstream is not part of it.
        object("<<" + dict + "/Length " + QByteArray::number(data.size()) + ">>\nstream\n" + data + "\nendstream");
    };
    // 1 catalogue, 2 page tree, 3 font, 4 form; then a page and its content each.
    QByteArray kids;
    // Page p is object 5 + 2p and its content 6 + 2p: page 0 uses 5 and 6, page 1 uses 7 and 8. A
    // new shared object before the pages would shift all of these.
    for (int p = 0; p < pages; ++p)
        kids += QByteArray::number(5 + 2 * p) + " 0 R ";
    object("<</Type/Catalog/Pages 2 0 R>>");
    object("<</Type/Pages/Kids[" + kids + "]/Count " + QByteArray::number(pages) + ">>");
    object("<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>");
    // Joins two linear ramps at 0.5: red to green, then green to blue, with Encode stretching each
    // half back to 0..1. At x = 153 of 612 the input is 0.25, halfway through the first ramp,
    // which gives (0.5, 0.5, 0).
    const QByteArray function = "<</FunctionType 3/Domain[0 1]/Bounds[0.5]/Encode[0 1 0 1]/Functions["
                                "<</FunctionType 2/Domain[0 1]/C0[1 0 0]/C1[0 1 0]/N 1>>"
                                "<</FunctionType 2/Domain[0 1]/C0[0 1 0]/C1[0 0 1]/N 1>>]>>";
    stream("/Type/XObject/Subtype/Form/BBox[0 0 612 792]/Resources<</Pattern<</P1<</PatternType 2/Shading"
           "<</ShadingType 2/ColorSpace/DeviceRGB/Coords[0 0 612 0]/Extend[true true]/Function "
               + function + ">>>>>>>>",
           "/Pattern cs /P1 scn 0 0 612 200 re f");
    for (int p = 0; p < pages; ++p) {
        object("<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents " + QByteArray::number(6 + 2 * p)
               + " 0 R/Resources<</Font<</F1 3 0 R>>/XObject<</Fm1 4 0 R>>>>>>");
        // Page numbers in the text start at 0, and the DOI depends on the document alone, so it
        // repeats on each page of a file.
        stream("", "q /Fm1 Do Q BT /F1 12 Tf 72 700 Td (Manual " + QByteArray::number(document) + " page "
                       + QByteArray::number(p) + " doi 10.1234/man." + QByteArray::number(document) + ") Tj ET");
    }
    const qint64 xref = out.size();
    // The count is one more than the objects, for the free entry 0 that heads the table. Two pages
    // make 8 objects and a count of 9.
    out += "xref\n0 " + QByteArray::number(qint64(offsets.size()) + 1) + "\n0000000000 65535 f \n";
    // An xref entry must be exactly 20 bytes, as readers find entries by multiplication: ten
    // digits padded with zeros, then ten more characters including the space before the newline.
    // The first object, right after the 9-byte header, gets 0000000009.
    for (qint64 offset : offsets)
        out += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    out += "trailer\n<</Size " + QByteArray::number(qint64(offsets.size()) + 1) + "/Root 1 0 R>>\nstartxref\n"
           + QByteArray::number(xref) + "\n%%EOF\n";
    return out;
}

// Asks dpkg for the files of two documentation packages and returns up to `count` PDF paths, fewer
// if there are not that many. The list is empty where dpkg is missing, so callers must be ready
// for no manuals at all.
QStringList texLiveManualPDFs(qsizetype count)
{
    QProcess dpkg;
    dpkg.start(QStringLiteral("dpkg"), {QStringLiteral("-L"), QStringLiteral("texlive-latex-base-doc"),
                                        QStringLiteral("texlive-publishers-doc")});
    // Waits at most 30 seconds. A nonzero exit code gives up entirely, even if dpkg listed some
    // files before it failed.
    if (!dpkg.waitForFinished(30000) || dpkg.exitCode() != 0)
        return {};
    QStringList paths;
    // The listing comes from the package database, which may name files that are not on disk, so
    // each path is checked.
    for (const QString &line : QString::fromUtf8(dpkg.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.endsWith(QLatin1String(".pdf")) && QFileInfo(line).isFile())
            paths << line;
    // Sorted before the cut, so the same installation gives the same manuals on each run.
    std::sort(paths.begin(), paths.end());
    return paths.mid(0, count);
}

} // namespace vesk::pdf::test
