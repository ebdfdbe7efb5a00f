/*
 * Serves one page of an open document: its boxes and rotation, label, text and selections,
 * rendered images, annotations and links. Geometry is read at construction, while the MuPDF page
 * and the extracted text are made on first need and cached. The document core, shared by pointer,
 * supplies the context, the mutex and the coordinate transforms, and MuPDF is used with that mutex
 * held. Calls that can raise a MuPDF error go through muTry, whose result then becomes a fallback
 * value, a skipped item or a PDFError. Those calls fill plain variables and fixed arrays, and Qt
 * and standard containers are built from them afterwards, still under the lock.
 */
#include "platform/pdf/PDFPage.h"

#include "platform/pdf/PDFDisplayList.h"
#include "platform/pdf/PDFDocumentCore.h"
#include "platform/pdf/PDFPageText.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace vesk::pdf {

using detail::DocumentCore;
using detail::muTry;
using detail::MuFailure;

namespace {

// These three size fixed arrays that are filled inside muTry bodies, where a growing container
// could not be cleaned up if MuPDF jumps out on an error. The loops that fill the arrays test
// against the same constants, so change a size here and not at the array.
constexpr int kMaxLabelDepth = 32;
constexpr int kMaxFieldDepth = 32;
constexpr int kMaxExtraStrings = 32;

// Empty and infinite rectangles both become a null QRectF, so callers have one test, isEmpty(),
// for a box that is missing or unusable.
QRectF fromRect(fz_rect r)
{
    if (fz_is_empty_rect(r) || fz_is_infinite_rect(r))
        return {};
    return QRectF(QPointF(r.x0, r.y0), QPointF(r.x1, r.y1));
}

// The enum value is used directly as the index into m_boxes, so the enumerators must keep the
// order in which loadGeometry() fills it: media, crop, bleed, trim, art.
int boxSlot(PDFDisplayBox box)
{
    return static_cast<int>(box);
}

// Greedy subtraction from the largest entry down. The subtractive pairs (cm, xc, iv) sit in the
// table as entries of their own, so its descending order matters: 1994 takes m, cm, xc, iv and
// gives "mcmxciv".
QString romanNumeral(int value, bool upper)
{
    static const std::pair<int, const char *> table[] = {
        {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"},
        {50, "l"},   {40, "xl"},  {10, "x"},  {9, "ix"},   {5, "v"},   {4, "iv"}, {1, "i"}};
    QString out;
    // Zero and negative values come out as "i". The upper bound keeps a huge start number in a
    // file from building an enormous string, since each thousand adds an "m".
    value = std::clamp(value, 1, 100000);
    for (const auto &[n, s] : table)
        while (value >= n) {
            out.append(QLatin1String(s));
            value -= n;
        }
    return upper ? out.toUpper() : out;
}

QString letterLabel(int value, bool upper)
{
    // A..Z, then AA..ZZ, AAA..: the letter repeats (value - 1) / 26 + 1 times.
    value = std::clamp(value, 1, 26 * 1000);
    // Worked values: 26 gives offset 25 and one letter, "Z"; 28 gives offset 27 % 26 = 1 and 27 /
    // 26 + 1 = 2 letters, "BB". The clamp above limits the result to 1000 letters.
    const QChar letter(char16_t((upper ? u'A' : u'a') + (value - 1) % 26));
    return QString((value - 1) / 26 + 1, letter);
}

} // namespace

// Construction reads just the page dictionary. The fz_page itself is loaded by loadedPage() when
// rendering, text or links first need it.
PDFPage::PDFPage(std::shared_ptr<DocumentCore> core, int index)
    : m_core(std::move(core)), m_index(index)
{
    loadGeometry();
}

// The page has to be dropped with the core's context and under its mutex, like other MuPDF work.
// m_core is released after this body has run, so it is still there for the drop. A PDFError must
// not leave a destructor, hence the empty catch.
PDFPage::~PDFPage()
{
    if (!m_page)
        return;
    try {
        fz_context *ctx = m_core->context();
        std::lock_guard lock(m_core->mutex);
        fz_drop_page(ctx, static_cast<fz_page *>(m_page));
    } catch (const PDFError &) {
    }
}

// Turns the page dictionary's raw boxes into ones that are never empty: media falls back to a
// fixed size, crop falls back to media, and the other three fall back to crop. Each step uses the
// result of the one before, so the order must stay.
void PDFPage::loadGeometry()
{
    fz_context *ctx = m_core->context();
    std::lock_guard lock(m_core->mutex);
    fz_rect boxes[5] = {fz_empty_rect, fz_empty_rect, fz_empty_rect, fz_empty_rect, fz_empty_rect};
    int rotate = 0;
    pdf_obj *page = m_core->pageObject(ctx, m_index);
    const MuFailure f = muTry(ctx, [&] {
        // MediaBox, CropBox and Rotate may be set on a parent node of the page tree, so they are
        // looked up with inheritance. The other boxes belong to the page alone.
        boxes[0] = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(MediaBox)));
        boxes[1] = pdf_to_rect(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(CropBox)));
        boxes[2] = pdf_to_rect(ctx, pdf_dict_get(ctx, page, PDF_NAME(BleedBox)));
        boxes[3] = pdf_to_rect(ctx, pdf_dict_get(ctx, page, PDF_NAME(TrimBox)));
        boxes[4] = pdf_to_rect(ctx, pdf_dict_get(ctx, page, PDF_NAME(ArtBox)));
        rotate = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(Rotate)));
    });
    // An error at any point in the read discards the media box too, even if it had been read
    // already, and so leads to the default size below.
    if (f.failed() || !page)
        boxes[0] = fz_empty_rect;
    // A page without a usable media box gets US Letter, as readers do.
    QRectF media = fromRect(boxes[0]);
    if (media.isEmpty())
        media = QRectF(0, 0, 612, 792);
    m_boxes[0] = media;
    // A crop box reaching past the media box is clipped: with media 0 0 612 792, a crop of -10 -10
    // 300 300 becomes 0 0 300 300. One that lies wholly outside leaves nothing and is replaced by
    // the media box.
    QRectF crop = fromRect(boxes[1]).intersected(media);
    if (crop.isEmpty())
        crop = media;
    m_boxes[1] = crop;
    for (int i = 2; i < 5; ++i) {
        const QRectF b = fromRect(boxes[i]).intersected(media);
        m_boxes[i] = b.isEmpty() ? crop : b;
    }
    // Brings the angle into 0..359, since % keeps the sign in C++: -90 becomes 270.
    rotate %= 360;
    if (rotate < 0)
        rotate += 360;
    // Rounds to the nearest quarter turn: 100 gives 145 / 90 = 1, so 90. From 315 up the result is
    // 360, as 350 gives 395 / 90 = 4, and the next line turns that into 0.
    rotate = 90 * ((rotate + 45) / 90);
    m_rotation = rotate >= 360 ? 0 : rotate;
}

// Loads the page once and keeps it until destruction. The caller must hold the core's mutex. A
// failed load returns null and is not remembered, so the next call tries again; callers have to
// expect null.
void *PDFPage::loadedPage() const
{
    if (m_page)
        return m_page;
    fz_context *ctx = m_core->context();
    fz_page *page = nullptr;
    const int index = m_index;
    fz_document *doc = m_core->doc;
    const MuFailure f = muTry(ctx, [&] { page = fz_load_page(ctx, doc, index); });
    if (!f.failed())
        m_page = page;
    return m_page;
}

QRectF PDFPage::bounds(PDFDisplayBox box) const
{
    // The boxes are reread when the page tree or the page changes.
    std::lock_guard lock(m_core->mutex);
    return m_boxes[boxSlot(box)];
}

// Falls back to the plain page number, counted from 1, when there is no label tree, no range
// covers the page or reading fails. A range with neither a style nor a prefix yields an empty
// label.
QString PDFPage::label() const
{
    fz_context *ctx = m_core->context();
    std::lock_guard lock(m_core->mutex);
    // The label range that starts at or before this page wins.
    int bestStart = -1;
    // Both pointers refer to memory that MuPDF owns, so they are copied into Qt strings below,
    // before the lock is released.
    const char *style = nullptr;
    const char *prefix = nullptr;
    int first = 1;
    pdf_document *pdf = m_core->pdf;
    const int index = m_index;
    const MuFailure f = muTry(ctx, [&] {
        // Walks the number tree with an explicit stack. Nodes come off it last in, first out, so
        // ranges are not met in page order; that is why the best start is compared and the first
        // match is not simply taken.
        pdf_obj *root = pdf_dict_get(ctx, pdf_trailer(ctx, pdf), PDF_NAME(Root));
        pdf_obj *stack[kMaxLabelDepth];
        int depth = 0;
        pdf_obj *tree = pdf_dict_gets(ctx, root, "PageLabels");
        if (pdf_is_dict(ctx, tree))
            stack[depth++] = tree;
        // The cap on visited nodes ends the walk when a damaged tree refers back to itself.
        int visited = 0;
        while (depth > 0 && visited < 10000) {
            pdf_obj *node = stack[--depth];
            ++visited;
            pdf_obj *nums = pdf_dict_get(ctx, node, PDF_NAME(Nums));
            const int n = pdf_array_len(ctx, nums);
            for (int i = 0; i + 1 < n; i += 2) {
                const int start = pdf_to_int(ctx, pdf_array_get(ctx, nums, i));
                // Skips ranges that start after this page or before the best one so far. When two
                // ranges share a start, the one met later replaces the earlier.
                if (start > index || start < bestStart)
                    continue;
                pdf_obj *dict = pdf_array_get(ctx, nums, i + 1);
                bestStart = start;
                pdf_obj *s = pdf_dict_get(ctx, dict, PDF_NAME(S));
                // Style, prefix and first number are all set anew for each better range, so
                // nothing of a range that lost carries over.
                style = pdf_is_name(ctx, s) ? pdf_to_name(ctx, s) : nullptr;
                pdf_obj *p = pdf_dict_get(ctx, dict, PDF_NAME(P));
                prefix = pdf_is_string(ctx, p) ? pdf_to_text_string(ctx, p) : nullptr;
                pdf_obj *st = pdf_dict_gets(ctx, dict, "St");
                first = pdf_is_number(ctx, st) ? pdf_to_int(ctx, st) : 1;
            }
            pdf_obj *kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
            const int k = pdf_array_len(ctx, kids);
            for (int i = 0; i < k && depth < kMaxLabelDepth; ++i)
                stack[depth++] = pdf_array_get(ctx, kids, i);
        }
    });
    if (f.failed() || bestStart < 0)
        return QString::number(m_index + 1);
    // Counts on from the range's first number: for a range starting at page index 4 with first
    // number 1, page index 6 gets 1 + (6 - 4) = 3, which style "r" shows as "iii".
    const int value = first + (m_index - bestStart);
    QString out = prefix ? QString::fromUtf8(prefix) : QString();
    const QByteArray s = style ? QByteArray(style) : QByteArray();
    if (s == "D")
        out += QString::number(value);
    else if (s == "R" || s == "r")
        out += romanNumeral(value, s == "R");
    else if (s == "A" || s == "a")
        out += letterLabel(value, s == "A");
    return out;
}

// Returns a shared, constant snapshot of the text, rebuilt when it has been marked stale. A holder
// keeps its own version when a later call replaces m_text.
std::shared_ptr<const PDFPageText> PDFPage::text() const
{
    // The text mutex is taken before the core's mutex. Code that needs both must keep this order,
    // or two threads could each wait for the other.
    std::lock_guard textLock(m_textMutex);
    if (m_text && !m_textStale.load())
        return m_text;
    fz_context *ctx = m_core->context();
    std::lock_guard lock(m_core->mutex);
    // Cleared before the read, so that a mark set while the text is being read survives and makes
    // the next call read again.
    m_textStale = false;
    m_text = std::make_shared<const PDFPageText>(
        detail::readPageText(ctx, *m_core, static_cast<fz_page *>(loadedPage()), m_index));
    return m_text;
}

// The string is returned by value, so it stays valid after the snapshot returned by text() is
// released.
QString PDFPage::string() const
{
    return text()->string();
}

int PDFPage::numberOfCharacters() const
{
    return text()->length();
}

QRectF PDFPage::characterBounds(int index) const
{
    return text()->characterBounds(index);
}

int PDFPage::characterIndexAt(QPointF point) const
{
    return text()->characterIndexAt(point);
}

// A page whose text is nothing but white space counts as having none.
bool PDFPage::hasText() const
{
    return !string().trimmed().isEmpty();
}

PDFSelection PDFPage::selection(int start, int length) const
{
    return PDFSelection(text(), start, length);
}

// The characters hit need not be contiguous, so each unbroken run becomes a range of its own and
// the gaps stay unselected. No hits give an empty selection.
PDFSelection PDFPage::selection(const QRectF &rect) const
{
    // One snapshot is used for the whole method. A second call to text() could return a newer
    // text, in which the same indices mean other characters.
    const std::shared_ptr<const PDFPageText> t = text();
    PDFSelection out;
    const std::vector<int> hits = t->charactersInRect(rect);
    std::size_t i = 0;
    while (i < hits.size()) {
        std::size_t j = i;
        // Runs of neighbouring characters (a surrogate pair counts as one).
        while (j + 1 < hits.size() && hits[j + 1] - hits[j] <= 2 && hits[j + 1] - hits[j] >= 1
               && (hits[j + 1] - hits[j] == 1 || t->string().at(hits[j] + 1).isLowSurrogate()))
            ++j;
        // The end is exclusive. If the run's last hit is the first half of a surrogate pair, the
        // end moves past the second half. For hits 0, 1, 3 with a pair at 1 and 2, the step from 1
        // to 3 joins the run and the result covers 0 to 4.
        int end = hits[j] + 1;
        if (end < t->length() && t->string().at(end).isLowSurrogate())
            ++end;
        out.add(PDFSelection(t, hits[i], end - hits[i]));
        i = j + 1;
    }
    return out;
}

// Selects everything in text order between the characters nearest to the two points, both
// included. The points may come in either order, as in a drag backwards.
PDFSelection PDFPage::selection(QPointF from, QPointF to) const
{
    const std::shared_ptr<const PDFPageText> t = text();
    int a = t->nearestCharacterIndex(from);
    int b = t->nearestCharacterIndex(to);
    // A negative index means that there was no character to take, and the selection is then empty.
    if (a < 0 || b < 0)
        return {};
    if (a > b)
        std::swap(a, b);
    int end = b + 1;
    if (end < t->length() && t->string().at(end).isLowSurrogate())
        ++end;
    return PDFSelection(t, a, end - a);
}

// Prefers the character under the point and otherwise takes the nearest. From there it grows both
// ways while the characters belong to a word; on punctuation or a space it selects that one
// character.
PDFSelection PDFPage::wordSelection(QPointF point) const
{
    const std::shared_ptr<const PDFPageText> t = text();
    int at = t->characterIndexAt(point);
    if (at < 0)
        at = t->nearestCharacterIndex(point);
    if (at < 0)
        return {};
    const QString &s = t->string();
    // Combining marks count as part of a word, so an accent stored as a separate character does
    // not split it. Surrogates count too, so that the two halves of a pair stay together.
    auto isWord = [&](int i) { return s.at(i).isLetterOrNumber() || s.at(i).isMark() || s.at(i).isSurrogate(); };
    if (!isWord(at))
        return PDFSelection(t, at, 1);
    int start = at;
    int end = at + 1;
    while (start > 0 && isWord(start - 1))
        --start;
    while (end < s.size() && isWord(end))
        ++end;
    return PDFSelection(t, start, end - start);
}

PDFSelection PDFPage::lineSelection(QPointF point) const
{
    const std::shared_ptr<const PDFPageText> t = text();
    const int at = t->nearestCharacterIndex(point);
    if (at < 0)
        return {};
    // Lines are half-open ranges: with start 10 and length 5, indices 10 to 14 match. A character
    // that lies in no line gives an empty selection.
    for (const PDFPageText::Line &line : t->lines())
        if (at >= line.start && at < line.start + line.length)
            return PDFSelection(t, line.start, line.length);
    return {};
}

namespace {

// Carries render()'s arguments through the untyped user pointer of the drawing callback. It lives
// on render()'s stack, so it must not be kept after the call.
struct PageRun
{
    fz_page *page;
    bool annotations;
};

// The drawing callback given to renderWith(). fz_run_page draws the annotations and form widgets
// along with the page, fz_run_page_contents leaves them out.
void runPage(fz_context *ctx, void *user, fz_device *dev, fz_matrix toPixels, fz_rect)
{
    const auto *run = static_cast<const PageRun *>(user);
    if (run->annotations)
        fz_run_page(ctx, run->page, dev, toPixels, nullptr);
    else
        fz_run_page_contents(ctx, run->page, dev, toPixels, nullptr);
}

} // namespace

QImage PDFPage::render(const PDFRenderOptions &options) const
{
    fz_context *ctx = m_core->context();
    // bounds(), called below, locks this mutex again on the same thread, so it has to be a
    // recursive one. displayList() relies on the same.
    std::lock_guard lock(m_core->mutex);
    auto *page = static_cast<fz_page *>(loadedPage());
    if (!page)
        throw PDFError(PDFErrorCode::renderFailed, QStringLiteral("page cannot be loaded"));
    PageRun run{page, options.annotations};
    return detail::renderWith(ctx, m_core->transformFor(ctx, m_index), bounds(PDFDisplayBox::mediaBox),
                              options, runPage, &run);
}

QImage PDFPage::renderAtDPI(double dpi) const
{
    PDFRenderOptions options;
    // A PDF unit is 1/72 inch, so 72 dpi is scale 1 and 144 dpi is scale 2.
    options.scale = dpi / 72.0;
    return render(options);
}

// Unlike render(), this reports failure as a null image and not as an exception.
QImage PDFPage::thumbnail(double maxSide) const
{
    QRectF box = bounds(PDFDisplayBox::mediaBox);
    double w = box.width();
    double h = box.height();
    if (m_rotation == 90 || m_rotation == 270)
        std::swap(w, h);
    // Written as a negated comparison so that a NaN size is turned away as well as zero and
    // negative ones.
    if (!(maxSide > 0) || w <= 0 || h <= 0)
        return {};
    const double scale = std::min(maxSide / w, maxSide / h);
    PDFRenderOptions options;
    // Rendered at twice the fitting scale and then marked with a device pixel ratio of 2, so Qt
    // lays it out at half its pixel size and it stays sharp on dense screens. For a 612 by 792
    // page and maxSide 198 the fitting scale is 0.25 and the page is rendered at 0.5.
    options.scale = 2.0 * scale;
    try {
        QImage image = render(options);
        image.setDevicePixelRatio(2.0);
        return image;
    } catch (const PDFError &) {
        return {};
    }
}

// Records the page's drawing so that it can be replayed later. The transform and media box are
// stored with the list as they are now, under the same lock as the recording, so the three match.
// Throws PDFError when the page cannot be loaded or recorded.
std::shared_ptr<PDFDisplayList> PDFPage::displayList() const
{
    fz_context *ctx = m_core->context();
    std::lock_guard lock(m_core->mutex);
    auto *page = static_cast<fz_page *>(loadedPage());
    if (!page)
        throw PDFError(PDFErrorCode::renderFailed, QStringLiteral("page cannot be loaded"));
    fz_display_list *list = nullptr;
    const MuFailure f = muTry(ctx, [&] { list = fz_new_display_list_from_page(ctx, page); });
    detail::throwIfFailed(f, PDFErrorCode::renderFailed);
    auto data = std::make_unique<detail::DisplayListData>();
    data->core = m_core;
    data->list = list;
    data->transform = m_core->transformFor(ctx, m_index);
    data->mediaBox = bounds(PDFDisplayBox::mediaBox);
    data->pageIndex = m_index;
    return std::make_shared<PDFDisplayList>(std::move(data));
}

namespace {

// What one /Annots entry holds, read under fz_try into plain fields.
struct RawAnnotation
{
    // The string pointers and the destination object are borrowed from MuPDF's objects. They must
    // be converted while the core's mutex is still held, and a RawAnnotation must not be kept
    // beyond that.
    bool isDict = false;
    int objectNumber = 0;
    const char *subtype = nullptr;
    fz_rect rect = fz_empty_rect;
    int colorCount = 0;
    float color[4] = {};
    bool hasOpacity = false;
    float opacity = 1.0f;
    const char *contents = nullptr;
    const char *title = nullptr;
    const char *alternate = nullptr;
    const char *modified = nullptr;
    const char *appearance = nullptr;
    const char *uri = nullptr;
    pdf_obj *destination = nullptr;
    // Just the count. The numbers themselves have no fixed limit, so annotations() reads them in a
    // second step, into a buffer sized from this; inkStrokes works the same way.
    int quadValues = 0;
    int flags = 0;
    // Filled from the field itself up to its topmost ancestor, the reverse of how the full name is
    // written.
    const char *nameParts[kMaxFieldDepth] = {};
    int nameCount = 0;
    const char *nm = nullptr;
    const char *created = nullptr;
    const char *iconName = nullptr;
    const char *overlayText = nullptr;
    int interiorCount = 0;
    float interior[4] = {};
    bool hasBorder = false;
    float borderWidth = 1.0f;
    const char *borderStyle = nullptr;
    int dashCount = 0;
    float dash[8] = {};
    int inkStrokes = 0;
    const char *extraKeys[kMaxExtraStrings] = {};
    const char *extraValues[kMaxExtraStrings] = {};
    int extraCount = 0;
};

// Names the string entries that are kept out of extraStrings. When a further string key gets a
// field of its own, add it here, or it will also show up among the extras.
bool isModelledStringKey(std::string_view key)
{
    static constexpr std::string_view modelled[] = {"Contents", "T", "NM", "M", "CreationDate",
                                                    "DA", "OverlayText", "TU"};
    return std::find(std::begin(modelled), std::end(modelled), key) != std::end(modelled);
}

// The type test keeps a missing or non-string entry (null) apart from an empty string, and qtext()
// carries that difference on into the optionals.
const char *textOrNull(fz_context *ctx, pdf_obj *obj)
{
    return pdf_is_string(ctx, obj) ? pdf_to_text_string(ctx, obj) : nullptr;
}

void readRaw(fz_context *ctx, pdf_obj *a, RawAnnotation &r)
{
    r.isDict = pdf_is_dict(ctx, a);
    if (!r.isDict)
        return;
    // 0 stands for an annotation written directly in the /Annots array, which has no object number
    // of its own.
    r.objectNumber = pdf_is_indirect(ctx, a) ? pdf_to_num(ctx, a) : 0;
    pdf_obj *subtype = pdf_dict_get(ctx, a, PDF_NAME(Subtype));
    r.subtype = pdf_is_name(ctx, subtype) ? pdf_to_name(ctx, subtype) : nullptr;
    r.rect = pdf_to_rect(ctx, pdf_dict_get(ctx, a, PDF_NAME(Rect)));
    pdf_obj *c = pdf_dict_get(ctx, a, PDF_NAME(C));
    const int n = pdf_array_len(ctx, c);
    // One, three or four components mean grey, RGB or CMYK. Any other length, an empty array
    // included, leaves the count at 0, which colorFrom() turns into no colour.
    if (n == 1 || n == 3 || n == 4) {
        r.colorCount = n;
        for (int i = 0; i < n; ++i)
            r.color[i] = pdf_to_real(ctx, pdf_array_get(ctx, c, i));
    }
    pdf_obj *ca = pdf_dict_get(ctx, a, PDF_NAME(CA));
    if (pdf_is_number(ctx, ca)) {
        r.hasOpacity = true;
        r.opacity = pdf_to_real(ctx, ca);
    }
    r.contents = textOrNull(ctx, pdf_dict_get(ctx, a, PDF_NAME(Contents)));
    r.modified = textOrNull(ctx, pdf_dict_get(ctx, a, PDF_NAME(M)));
    r.appearance = textOrNull(ctx, pdf_dict_get(ctx, a, PDF_NAME(DA)));
    r.flags = pdf_to_int(ctx, pdf_dict_get(ctx, a, PDF_NAME(F)));
    r.nm = textOrNull(ctx, pdf_dict_gets(ctx, a, "NM"));
    r.created = textOrNull(ctx, pdf_dict_get(ctx, a, PDF_NAME(CreationDate)));
    r.overlayText = textOrNull(ctx, pdf_dict_gets(ctx, a, "OverlayText"));
    pdf_obj *icon = pdf_dict_get(ctx, a, PDF_NAME(Name));
    r.iconName = pdf_is_name(ctx, icon) ? pdf_to_name(ctx, icon) : nullptr;
    pdf_obj *ic = pdf_dict_get(ctx, a, PDF_NAME(IC));
    const int icn = pdf_array_len(ctx, ic);
    if (icn == 1 || icn == 3 || icn == 4) {
        r.interiorCount = icn;
        for (int i = 0; i < icn; ++i)
            r.interior[i] = pdf_to_real(ctx, pdf_array_get(ctx, ic, i));
    }
    pdf_obj *bs = pdf_dict_get(ctx, a, PDF_NAME(BS));
    pdf_obj *border = pdf_dict_get(ctx, a, PDF_NAME(Border));
    pdf_obj *dashes = nullptr;
    // A /BS dictionary takes precedence over the older /Border array. In /Border the width is the
    // third element and an optional dash array the fourth: [0 0 2 [3 1]] gives width 2, style "D"
    // and dashes 3 and 1.
    if (pdf_is_dict(ctx, bs)) {
        r.hasBorder = true;
        pdf_obj *w = pdf_dict_get(ctx, bs, PDF_NAME(W));
        r.borderWidth = pdf_is_number(ctx, w) ? pdf_to_real(ctx, w) : 1.0f;
        pdf_obj *style = pdf_dict_get(ctx, bs, PDF_NAME(S));
        r.borderStyle = pdf_is_name(ctx, style) ? pdf_to_name(ctx, style) : nullptr;
        dashes = pdf_dict_get(ctx, bs, PDF_NAME(D));
    } else if (pdf_array_len(ctx, border) >= 3) {
        r.hasBorder = true;
        r.borderWidth = pdf_to_real(ctx, pdf_array_get(ctx, border, 2));
        dashes = pdf_array_get(ctx, border, 3);
        if (pdf_array_len(ctx, dashes) > 0)
            r.borderStyle = "D";
    }
    // A missing dash array has length 0 here. Longer patterns are cut to the size of the fixed
    // array.
    r.dashCount = std::min(pdf_array_len(ctx, dashes), 8);
    for (int i = 0; i < r.dashCount; ++i)
        r.dash[i] = pdf_to_real(ctx, pdf_array_get(ctx, dashes, i));
    r.inkStrokes = pdf_array_len(ctx, pdf_dict_get(ctx, a, PDF_NAME(InkList)));
    const int keys = pdf_dict_len(ctx, a);
    for (int i = 0; i < keys && r.extraCount < kMaxExtraStrings; ++i) {
        pdf_obj *key = pdf_dict_get_key(ctx, a, i);
        pdf_obj *value = pdf_dict_get_val(ctx, a, i);
        if (!pdf_is_name(ctx, key) || !pdf_is_string(ctx, value) || isModelledStringKey(pdf_to_name(ctx, key)))
            continue;
        r.extraKeys[r.extraCount] = pdf_to_name(ctx, key);
        r.extraValues[r.extraCount] = pdf_to_text_string(ctx, value);
        ++r.extraCount;
    }
    r.quadValues = pdf_array_len(ctx, pdf_dict_get(ctx, a, PDF_NAME(QuadPoints)));

    const bool widget = r.subtype && std::string_view(r.subtype) == "Widget";
    if (widget) {
        // Field names join the partial names up the parent chain.
        pdf_obj *field = a;
        // Each level adds at most one name part and the bound equals the array's size, so
        // nameParts cannot overflow; the bound also ends a parent chain that loops. For the
        // alternate name the value nearest to the widget wins.
        for (int depth = 0; field && depth < kMaxFieldDepth; ++depth) {
            if (const char *t = textOrNull(ctx, pdf_dict_get(ctx, field, PDF_NAME(T))))
                r.nameParts[r.nameCount++] = t;
            if (!r.alternate)
                r.alternate = textOrNull(ctx, pdf_dict_get(ctx, field, PDF_NAME(TU)));
            field = pdf_dict_get(ctx, field, PDF_NAME(Parent));
        }
    } else {
        // /T holds the author in other annotations, but a partial field name in widgets, so it is
        // not read as a title for those.
        r.title = textOrNull(ctx, pdf_dict_get(ctx, a, PDF_NAME(T)));
    }

    pdf_obj *action = pdf_dict_get(ctx, a, PDF_NAME(A));
    pdf_obj *s = pdf_dict_get(ctx, action, PDF_NAME(S));
    if (pdf_name_eq(ctx, s, PDF_NAME(URI)))
        r.uri = textOrNull(ctx, pdf_dict_get(ctx, action, PDF_NAME(URI)));
    else if (pdf_name_eq(ctx, s, PDF_NAME(GoTo)))
        r.destination = pdf_dict_get(ctx, action, PDF_NAME(D));
    // /Dest is consulted whenever the action gave no destination, which includes annotations
    // without an action.
    if (!r.destination)
        r.destination = pdf_dict_get(ctx, a, PDF_NAME(Dest));
}

// The colour a default-appearance string ("/Helv 12 Tf 0 0 1 rg") sets last.
std::optional<QColor> appearanceColor(const QString &da)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QStringList tokens = da.split(space, Qt::SkipEmptyParts);
    std::optional<QColor> color;
    // Gives no value for an index before the first token or a token that is not a number; an
    // operator with such an operand leaves the colour found so far unchanged.
    auto number = [&](qsizetype i) {
        bool ok = false;
        const double v = i >= 0 ? tokens[i].toDouble(&ok) : 0.0;
        return ok ? std::optional<double>(std::clamp(v, 0.0, 1.0)) : std::nullopt;
    };
    // Operands stand before their operator. In "/Helv 12 Tf 0 0 1 rg" the operator is token 6 and
    // tokens 3 to 5 give blue.
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const QString &op = tokens[i];
        if (op == QLatin1String("g")) {
            if (auto v = number(i - 1))
                color = QColor::fromRgbF(float(*v), float(*v), float(*v));
        } else if (op == QLatin1String("rg")) {
            auto r = number(i - 3), g = number(i - 2), b = number(i - 1);
            if (r && g && b)
                color = QColor::fromRgbF(float(*r), float(*g), float(*b));
        } else if (op == QLatin1String("k")) {
            auto c = number(i - 4), m = number(i - 3), y = number(i - 2), k = number(i - 1);
            if (c && m && y && k)
                color = QColor::fromCmykF(float(*c), float(*m), float(*y), float(*k)).toRgb();
        }
    }
    return color;
}

// The font resource and size a default-appearance string sets ("/Helv 12 Tf").
void appearanceFont(const QString &da, std::optional<QString> &font, std::optional<double> &size)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QStringList tokens = da.split(space, Qt::SkipEmptyParts);
    // Starts at 2 because the operator needs a name and a size before it. A later match overwrites
    // an earlier one, size included, and without a match both outputs stay as they were.
    for (qsizetype i = 2; i < tokens.size(); ++i) {
        if (tokens[i] != QLatin1String("Tf") || !tokens[i - 2].startsWith(QLatin1Char('/')))
            continue;
        bool ok = false;
        const double v = tokens[i - 1].toDouble(&ok);
        font = tokens[i - 2].mid(1);
        size = ok ? std::optional<double>(v) : std::nullopt;
    }
}

// Components are clamped to 0..1 before QColor sees them, as a file may hold any number. CMYK is
// converted, so callers get RGB whatever the source.
std::optional<QColor> colorFrom(int count, const float *values, float alpha)
{
    auto ch = [&](int k) { return float(std::clamp(double(values[k]), 0.0, 1.0)); };
    if (count == 1)
        return QColor::fromRgbF(ch(0), ch(0), ch(0), alpha);
    if (count == 3)
        return QColor::fromRgbF(ch(0), ch(1), ch(2), alpha);
    if (count == 4)
        return QColor::fromCmykF(ch(0), ch(1), ch(2), ch(3), alpha).toRgb();
    return std::nullopt;
}

// A missing style and an unknown one both mean a solid border.
PDFBorderStyle borderStyleFrom(const char *name)
{
    const std::string_view s = name ? name : "S";
    if (s == "D")
        return PDFBorderStyle::dashed;
    if (s == "B")
        return PDFBorderStyle::beveled;
    if (s == "I")
        return PDFBorderStyle::inset;
    if (s == "U")
        return PDFBorderStyle::underline;
    return PDFBorderStyle::solid;
}

std::optional<QString> qtext(const char *s)
{
    if (!s)
        return std::nullopt;
    return QString::fromUtf8(s);
}

} // namespace

// Reads each /Annots entry in two stages: readRaw() under muTry, then conversion to Qt types
// outside it. An entry that fails or is not a dictionary is skipped without losing the others; if
// the array itself cannot be read, the result is empty.
std::vector<PDFAnnotation> PDFPage::annotations() const
{
    std::vector<PDFAnnotation> out;
    fz_context *ctx = m_core->context();
    std::lock_guard lock(m_core->mutex);
    pdf_obj *annots = nullptr;
    int count = 0;
    // The loaded page's object, else the one found once: no walk of a long
    // book's page tree.
    auto *loaded = static_cast<fz_page *>(m_page);
    pdf_obj *known = loaded ? nullptr : m_core->pageObject(ctx, m_index);
    MuFailure f = muTry(ctx, [&] {
        pdf_obj *pageObj = loaded ? pdf_page_from_fz_page(ctx, loaded)->obj : known;
        annots = pdf_dict_get(ctx, pageObj, PDF_NAME(Annots));
        count = pdf_array_len(ctx, annots);
    });
    if (f.failed())
        return out;
    for (int i = 0; i < count; ++i) {
        RawAnnotation raw;
        f = muTry(ctx, [&] { readRaw(ctx, pdf_array_get(ctx, annots, i), raw); });
        if (f.failed() || !raw.isDict)
            continue;
        PDFAnnotation a;
        a.pageIndex = m_index;
        // The position in the /Annots array, not in the returned list; the two differ once an
        // entry has been skipped.
        a.indexOnPage = i;
        a.objectNumber = raw.objectNumber;
        a.type = qtext(raw.subtype);
        a.bounds = fromRect(raw.rect);
        // Without /CA the annotation is opaque. The opacity goes into the main colour, while the
        // interior colour below is always given as opaque.
        const float alpha = std::clamp(raw.hasOpacity ? raw.opacity : 1.0f, 0.0f, 1.0f);
        a.color = colorFrom(raw.colorCount, raw.color, alpha);
        a.interiorColor = colorFrom(raw.interiorCount, raw.interior, 1.0f);
        a.contents = qtext(raw.contents);
        if (raw.appearance) {
            const QString da = QString::fromUtf8(raw.appearance);
            a.fontColor = appearanceColor(da);
            appearanceFont(da, a.fontName, a.fontSize);
        }
        a.name = qtext(raw.nm);
        if (raw.created)
            a.created = detail::parsePDFDate(QString::fromUtf8(raw.created));
        a.iconName = qtext(raw.iconName);
        a.overlayText = qtext(raw.overlayText);
        if (raw.hasBorder) {
            PDFBorder b;
            b.width = raw.borderWidth;
            b.style = borderStyleFrom(raw.borderStyle);
            for (int k = 0; k < raw.dashCount; ++k)
                b.dashPattern.push_back(raw.dash[k]);
            a.border = b;
        }
        for (int k = 0; k < raw.extraCount; ++k)
            a.extraStrings[QString::fromUtf8(raw.extraKeys[k])] = QString::fromUtf8(raw.extraValues[k]);
        a.author = qtext(raw.title);
        if (raw.modified)
            a.modified = detail::parsePDFDate(QString::fromUtf8(raw.modified));
        if (raw.nameCount > 0) {
            QStringList parts;
            // Reversed so that the topmost name comes first: parts "city", "address" become
            // "address.city".
            for (int k = raw.nameCount - 1; k >= 0; --k)
                parts << QString::fromUtf8(raw.nameParts[k]);
            a.fieldName = parts.join(QLatin1Char('.'));
        }
        a.alternateName = qtext(raw.alternate);
        a.url = qtext(raw.uri);
        a.flags = raw.flags;
        if (raw.destination)
            a.destination = m_core->resolveDestination(ctx, raw.destination);
        // Eight numbers make one quadrilateral of four corners, so fewer hold no complete one. 16
        // numbers give 8 points.
        if (raw.quadValues >= 8) {
            std::vector<float> values(std::size_t(raw.quadValues));
            float *v = values.data();
            const int n = raw.quadValues;
            f = muTry(ctx, [&] {
                pdf_obj *qp = pdf_dict_get(ctx, pdf_array_get(ctx, annots, i), PDF_NAME(QuadPoints));
                for (int k = 0; k < n; ++k)
                    v[k] = pdf_to_real(ctx, pdf_array_get(ctx, qp, k));
            });
            // The points are added after the whole read has succeeded, so an error leaves the list
            // empty and not half filled.
            if (!f.failed())
                for (int k = 0; k + 1 < n; k += 2)
                    a.quadPoints.emplace_back(values[std::size_t(k)], values[std::size_t(k + 1)]);
        }
        if (raw.inkStrokes > 0) {
            // Read stroke by stroke into plain arrays: no vector grows inside the try.
            const int strokes = std::min(raw.inkStrokes, 4096);
            for (int s = 0; s < strokes; ++s) {
                int n = 0;
                f = muTry(ctx, [&] {
                    n = pdf_array_len(ctx, pdf_array_get(ctx, pdf_dict_get(ctx, pdf_array_get(ctx, annots, i),
                                                                           PDF_NAME(InkList)), s));
                });
                // A stroke that cannot be read, or has no full coordinate pair, is left out and
                // the remaining strokes are still read.
                if (f.failed() || n < 2)
                    continue;
                std::vector<float> values(static_cast<std::size_t>(n));
                float *v = values.data();
                f = muTry(ctx, [&] {
                    pdf_obj *stroke = pdf_array_get(
                        ctx, pdf_dict_get(ctx, pdf_array_get(ctx, annots, i), PDF_NAME(InkList)), s);
                    for (int k = 0; k < n; ++k)
                        v[k] = pdf_to_real(ctx, pdf_array_get(ctx, stroke, k));
                });
                if (f.failed())
                    continue;
                std::vector<QPointF> points;
                for (int k = 0; k + 1 < n; k += 2)
                    points.emplace_back(values[std::size_t(k)], values[std::size_t(k + 1)]);
                a.inkList.push_back(std::move(points));
            }
        }
        out.push_back(std::move(a));
    }
    return out;
}

// Searches from the end because later annotations are drawn over earlier ones, so the topmost one
// at the point is returned. Each call reads all the page's annotations again.
std::optional<PDFAnnotation> PDFPage::annotationAt(QPointF point) const
{
    std::vector<PDFAnnotation> all = annotations();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (it->bounds.contains(point))
            return std::move(*it);
    return std::nullopt;
}

// A page or link list that cannot be loaded gives an empty result, not an exception.
std::vector<PDFLink> PDFPage::links() const
{
    std::vector<PDFLink> out;
    fz_context *ctx = m_core->context();
    std::lock_guard lock(m_core->mutex);
    auto *page = static_cast<fz_page *>(loadedPage());
    if (!page)
        return out;
    fz_link *links = nullptr;
    const MuFailure f = muTry(ctx, [&] { links = fz_load_links(ctx, page); });
    if (f.failed())
        return out;
    const detail::PageTransform t = m_core->transformFor(ctx, m_index);
    for (fz_link *link = links; link; link = link->next) {
        PDFLink l;
        // MuPDF reports link rectangles in its own page space, so they are converted, unlike
        // annotation bounds, which are taken from the file as written.
        l.bounds = detail::devicePageRect(t, link->rect);
        if (link->uri) {
            // An outside address is kept as text; anything else is resolved to a place in this
            // document. A link without a URI is still returned, with its bounds alone.
            if (fz_is_external_link(ctx, link->uri))
                l.url = QString::fromUtf8(link->uri);
            else
                l.destination = m_core->resolveInternalLink(ctx, link->uri);
        }
        out.push_back(std::move(l));
    }
    // The list belongs to this method. The loop advances a separate pointer so that the head is
    // still at hand to drop the whole chain.
    fz_drop_link(ctx, links);
    return out;
}

} // namespace vesk::pdf
