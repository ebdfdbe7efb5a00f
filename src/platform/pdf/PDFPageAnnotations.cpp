// The write side of a page's annotations. The dictionary entries are written
// directly (MuPDF's setters refuse some keys on some kinds, a border on a
// highlight for one), then MuPDF draws a fresh appearance stream from them.
// Links have no pdf_annot in MuPDF: they are edited in /Annots and the page
// is reloaded so its link list follows.

#include "platform/pdf/PDFPage.h"

#include "platform/pdf/PDFDocumentCore.h"
#include "platform/pdf/PDFPageText.h"

#include <QUuid>

#include <algorithm>
#include <array>
#include <cstring>

namespace vesk::pdf {

using detail::muTry;
using detail::MuFailure;

namespace {

// The kinds addAnnotation accepts, compared with case, so "highlight" is refused. updateAnnotation
// doesn't consult this list: it refuses a changed type, form fields and pop-ups, so an existing
// annotation of a kind absent here can still be edited.
constexpr std::array<const char *, 11> kWritableTypes = {
    "Highlight", "Underline", "StrikeOut", "Squiggly", "Square", "Circle",
    "Ink",       "FreeText",  "Text",      "Link",     "Redact"};

bool isWritableType(const QByteArray &type)
{
    return std::any_of(kWritableTypes.begin(), kWritableTypes.end(),
                       [&](const char *t) { return type == t; });
}

// prepare() asks this to decide whether missing quad points must be made up from the bounds.
bool isTextMarkup(const QByteArray &type)
{
    return type == "Highlight" || type == "Underline" || type == "StrikeOut" || type == "Squiggly";
}

// Kinds whose appearance, as MuPDF draws it, holds no glyphs: adding,
// changing or removing one leaves the page's text as it was. A note's text
// is its /Contents, shown in a pop-up, not on the page; free text and
// stamps draw their words, so they change the text.
bool drawsNoText(const std::optional<QString> &type)
{
    static const QStringList kinds = {
        QStringLiteral("Highlight"), QStringLiteral("Underline"), QStringLiteral("StrikeOut"),
        QStringLiteral("Squiggly"),  QStringLiteral("Square"),    QStringLiteral("Circle"),
        QStringLiteral("Ink"),       QStringLiteral("Link"),      QStringLiteral("Text"),
        QStringLiteral("Popup")};
    // An absent type counts as drawing text, as do FreeText and Redact. The callers then mark the
    // page text stale, which costs another read but can't leave old words behind.
    return type && kinds.contains(*type);
}

// Accepts 1 to 64 ASCII letters, digits, dots, hyphens and underscores. Such a name converts to
// Latin-1 without loss and can stand in a /DA string as it is, where a space or a slash would end
// the font name early.
bool isValidKey(const QString &key)
{
    if (key.isEmpty() || key.size() > 64)
        return false;
    return std::all_of(key.begin(), key.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')
               || c == u'.' || c == u'-' || c == u'_';
    });
}

// Keys our fields own: an extra string under one of them would fight the
// field, and /Type, /Subtype, /P, /AP and friends are structure.
bool isReservedKey(const QString &key)
{
    static const QStringList reserved = {
        QStringLiteral("Type"),     QStringLiteral("Subtype"),      QStringLiteral("Rect"),
        QStringLiteral("Contents"), QStringLiteral("NM"),           QStringLiteral("M"),
        QStringLiteral("CreationDate"), QStringLiteral("T"),        QStringLiteral("C"),
        QStringLiteral("CA"),       QStringLiteral("IC"),           QStringLiteral("DA"),
        QStringLiteral("BS"),       QStringLiteral("Border"),       QStringLiteral("Name"),
        QStringLiteral("OverlayText"), QStringLiteral("QuadPoints"), QStringLiteral("InkList"),
        QStringLiteral("F"),        QStringLiteral("P"),            QStringLiteral("AP"),
        QStringLiteral("AS"),       QStringLiteral("Popup"),        QStringLiteral("Parent"),
        QStringLiteral("A"),        QStringLiteral("Dest"),         QStringLiteral("TU"),
        QStringLiteral("Kids"),     QStringLiteral("FT"),           QStringLiteral("IRT")};
    return reserved.contains(key);
}

struct Rgb
{
    bool present = false;
    float v[3] = {};
};

// An invalid QColor counts as no colour, like an absent one. toRgb() comes first so that a colour
// held in another model, HSV for example, yields its RGB components in the range 0 to 1.
Rgb rgbOf(const std::optional<QColor> &color)
{
    Rgb out;
    if (!color || !color->isValid())
        return out;
    const QColor c = color->toRgb();
    out.present = true;
    out.v[0] = float(c.redF());
    out.v[1] = float(c.greenF());
    out.v[2] = float(c.blueF());
    return out;
}

QByteArray number(double v)
{
    return QByteArray::number(v, 'g', 6);
}

// Returns string literals, which live as long as the program, so Prepared can keep the bare
// pointer. Solid and any value outside the named cases give "S".
const char *borderStyleName(PDFBorderStyle style)
{
    switch (style) {
    case PDFBorderStyle::dashed:
        return "D";
    case PDFBorderStyle::beveled:
        return "B";
    case PDFBorderStyle::inset:
        return "I";
    case PDFBorderStyle::underline:
        return "U";
    case PDFBorderStyle::solid:
        break;
    }
    return "S";
}

// Everything a write needs, converted before entering MuPDF: inside the try
// only pointers into these buffers are used.
struct Prepared
{
    QByteArray type;
    QByteArray name;
    fz_rect rect = fz_empty_rect;
    Rgb color;
    float alpha = 1.0f;
    Rgb interior;
    // For the text fields that go through putOrDelete, an absent value deletes the entry from the
    // dictionary, while an empty string is still written.
    std::optional<QByteArray> contents;
    std::optional<QByteArray> author;
    std::optional<QByteArray> iconName;
    std::optional<QByteArray> overlayText;
    std::optional<QByteArray> defaultAppearance;
    // The width, style and dash below count only when this is set. Otherwise writeFields removes
    // the border entries.
    bool hasBorder = false;
    float borderWidth = 1.0f;
    const char *borderStyle = "S";
    std::vector<float> dash;
    int64_t modified = 0;
    std::optional<int64_t> created;
    int flags = 0;
    std::vector<float> quads;              // x, y pairs
    std::vector<std::vector<float>> inks;  // per stroke, x, y pairs
    std::optional<QByteArray> url;
    // Zero-based page a link leads to; -1 means no destination. The coordinates below are used
    // only when destinationHasPoint is set.
    int destinationPage = -1;
    float destinationX = 0, destinationY = 0;
    bool destinationHasPoint = false;
    // Parallel to extraValues: the value at an index belongs to the key at the same index, so the
    // two must grow together.
    std::vector<QByteArray> extraKeys;
    std::vector<QByteArray> extraValues;
    std::vector<QByteArray> removedKeys;
};

std::optional<QByteArray> utf8(const std::optional<QString> &s)
{
    if (!s)
        return std::nullopt;
    return s->toUtf8();
}

// Does the checks that throw invalidArgument or pageOutOfRange for bad fields, so these fail
// before the dictionary is touched. `old` is null when adding and the annotation as last read when
// updating; it steers the dates, the default flags and which extra strings are written. `a.type`
// must be set, which both callers check first.
Prepared prepare(const PDFAnnotation &a, const PDFAnnotation *old, int pageCount)
{
    Prepared p;
    p.type = a.type->toLatin1();
    // A name that is missing or empty is replaced by a fresh UUID. addAnnotation and
    // updateAnnotation look for this name afterwards to return what was written, so there must be
    // one.
    p.name = (a.name && !a.name->isEmpty() ? *a.name : QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper())
                 .toUtf8();
    p.rect = detail::toFzRect(a.bounds);
    p.color = rgbOf(a.color);
    // The colour's opacity is split off here because /C holds just the three components;
    // writeFields puts it in /CA. An alpha of 128 out of 255 gives about 0.5, and no valid colour
    // gives fully opaque.
    p.alpha = a.color && a.color->isValid() ? float(std::clamp(a.color->alphaF(), 0.0f, 1.0f)) : 1.0f;
    p.interior = rgbOf(a.interiorColor);
    p.contents = utf8(a.contents);
    p.author = utf8(a.author);
    p.overlayText = utf8(a.overlayText);
    // An icon name that fails the key check is dropped without an error and then treated as not
    // given.
    if (a.iconName && isValidKey(*a.iconName))
        p.iconName = a.iconName->toLatin1();
    // Any one of the three fields is enough to write a default appearance; the others fall back to
    // Helv, 12 points and black. A size of 14 alone gives "/Helv 14 Tf 0 0 0 rg".
    if (a.fontName || a.fontSize || a.fontColor) {
        QString font = a.fontName.value_or(QStringLiteral("Helv"));
        if (!isValidKey(font))
            throw PDFError(PDFErrorCode::invalidArgument, QStringLiteral("font name"));
        const double size = a.fontSize.value_or(12.0);
        // Written as a negated range so that NaN, which fails both comparisons, is refused too.
        // The border width below is checked the same way.
        if (!(size > 0 && size < 10000))
            throw PDFError(PDFErrorCode::invalidArgument, QStringLiteral("font size"));
        QByteArray da = "/" + font.toLatin1() + " " + number(size) + " Tf";
        const QColor fc = a.fontColor ? a.fontColor->toRgb() : QColor(0, 0, 0);
        da += " " + number(fc.redF()) + " " + number(fc.greenF()) + " " + number(fc.blueF()) + " rg";
        p.defaultAppearance = da;
    }
    if (a.border) {
        if (!(a.border->width >= 0 && a.border->width < 1000))
            throw PDFError(PDFErrorCode::invalidArgument, QStringLiteral("border width"));
        p.hasBorder = true;
        p.borderWidth = float(a.border->width);
        p.borderStyle = borderStyleName(a.border->style);
        for (double d : a.border->dashPattern)
            p.dash.push_back(float(d));
    }
    // The modification date moves to now unless the caller set a new one.
    const bool modifiedGiven = a.modified && (!old || a.modified != old->modified);
    // A caller usually reads an annotation, changes a field and passes it back with the old date
    // still in it. If that date equals the one in `old` it counts as not given, and the current
    // time is written instead.
    p.modified = (modifiedGiven ? *a.modified : QDateTime::currentDateTimeUtc()).toSecsSinceEpoch();
    // A new annotation without a creation date gets the modification date, so the two agree to the
    // second. An update without one leaves this empty, and writeFields then removes /CreationDate.
    if (a.created)
        p.created = a.created->toSecsSinceEpoch();
    else if (!old)
        p.created = p.modified;
    p.flags = a.flags;
    // Without the print flag, viewers leave an annotation out when printing. Zero is replaced only
    // on adding; an update to zero stands and removes /F.
    if (!old && p.flags == 0)
        p.flags = PDF_ANNOT_IS_PRINT;
    for (const QPointF &q : a.quadPoints) {
        p.quads.push_back(float(q.x()));
        p.quads.push_back(float(q.y()));
    }
    // Four points of two values make one quadrilateral, hence the multiple of 8. Eight points give
    // 16 values and pass as two quadrilaterals; three points give 6 and are refused.
    if (p.quads.size() % 8 != 0)
        throw PDFError(PDFErrorCode::invalidArgument, QStringLiteral("quad points come in fours"));
    if (p.quads.empty() && isTextMarkup(p.type)) {
        // The format requires quad points on text markup; readers draw
        // nothing without them. One quadrilateral over the bounds:
        // upper-left, upper-right, lower-left, lower-right.
        const QRectF b = a.bounds.normalized();
        // In page space y grows upwards, so QRectF's bottom(), the larger y, is the upper edge.
        // Bounds of x 10 to 110 and y 700 to 712 give 10,712, 110,712, 10,700, 110,700.
        p.quads = {float(b.left()), float(b.bottom()), float(b.right()), float(b.bottom()),
                   float(b.left()), float(b.top()),    float(b.right()), float(b.top())};
    }
    for (const std::vector<QPointF> &stroke : a.inkList) {
        std::vector<float> values;
        for (const QPointF &q : stroke) {
            values.push_back(float(q.x()));
            values.push_back(float(q.y()));
        }
        // A stroke without points is left out, so /InkList gets no empty arrays.
        if (!values.empty())
            p.inks.push_back(std::move(values));
    }
    if (a.url)
        p.url = a.url->toUtf8();
    if (a.destination) {
        // Checked here against the page count so that a bad target is reported as pageOutOfRange,
        // before the write looks up the page's object.
        if (a.destination->pageIndex < 0 || a.destination->pageIndex >= pageCount)
            throw PDFError(PDFErrorCode::pageOutOfRange, QStringLiteral("link destination"));
        p.destinationPage = a.destination->pageIndex;
        if (a.destination->point) {
            p.destinationHasPoint = true;
            p.destinationX = float(a.destination->point->x());
            p.destinationY = float(a.destination->point->y());
        }
    }
    for (const auto &[key, value] : a.extraStrings) {
        if (!isValidKey(key) || isReservedKey(key))
            throw PDFError(PDFErrorCode::invalidArgument, QStringLiteral("annotation key ") + key);
        if (old) {
            auto it = old->extraStrings.find(key);
            if (it != old->extraStrings.end() && it->second == value)
                continue; // unchanged: keep the file's own encoding of it
        }
        p.extraKeys.push_back(key.toLatin1());
        p.extraValues.push_back(value.toUtf8());
    }
    // Keys the annotation had and the new value lacks are deleted from the dictionary. With old
    // keys a and b and a new value holding b alone, a is removed.
    if (old)
        for (const auto &[key, value] : old->extraStrings)
            if (!a.extraStrings.count(key))
                p.removedKeys.push_back(key.toLatin1());
    return p;
}

void putOrDelete(fz_context *ctx, pdf_obj *obj, pdf_obj *key, const std::optional<QByteArray> &text)
{
    if (text)
        pdf_dict_put_text_string(ctx, obj, key, text->constData());
    else
        pdf_dict_del(ctx, obj, key);
}

void putColor(fz_context *ctx, pdf_obj *obj, pdf_obj *key, const Rgb &rgb)
{
    if (!rgb.present) {
        pdf_dict_del(ctx, obj, key);
        return;
    }
    // Puts a new, empty array in place of any former one, so the three components pushed below
    // don't pile up behind old values. The quad points, ink strokes and dash pattern are written
    // the same way.
    pdf_obj *arr = pdf_dict_put_array(ctx, obj, key, 3);
    for (float v : rgb.v)
        pdf_array_push_real(ctx, arr, v);
}

// Writes the fields into the annotation dictionary. Runs inside fz_try: no
// objects with destructors here.
void writeFields(fz_context *ctx, pdf_document *doc, pdf_obj *obj, const Prepared &p)
{
    pdf_dict_put_rect(ctx, obj, PDF_NAME(Rect), p.rect);
    // The "drop" variant takes over the reference of the newly made string, so nothing is left to
    // release here, even though an error may leave this function at any call.
    pdf_dict_puts_drop(ctx, obj, "NM", pdf_new_text_string(ctx, p.name.constData()));
    putOrDelete(ctx, obj, PDF_NAME(Contents), p.contents);
    putColor(ctx, obj, PDF_NAME(C), p.color);
    // Opacity 1 is what readers assume without /CA, so a full value removes the entry instead of
    // writing it.
    if (p.alpha < 1.0f)
        pdf_dict_put_real(ctx, obj, PDF_NAME(CA), p.alpha);
    else
        pdf_dict_del(ctx, obj, PDF_NAME(CA));
    putColor(ctx, obj, PDF_NAME(IC), p.interior);
    putOrDelete(ctx, obj, PDF_NAME(T), p.author); // never a widget here: /T is the author
    if (p.defaultAppearance)
        pdf_dict_put_string(ctx, obj, PDF_NAME(DA), p.defaultAppearance->constData(),
                            std::size_t(p.defaultAppearance->size()));
    if (p.hasBorder) {
        // A fresh dictionary replaces the old /BS, so a former dash pattern is gone unless the new
        // border brings its own.
        pdf_obj *bs = pdf_dict_put_dict(ctx, obj, PDF_NAME(BS), 3);
        pdf_dict_put_real(ctx, bs, PDF_NAME(W), p.borderWidth);
        pdf_dict_put_name(ctx, bs, PDF_NAME(S), p.borderStyle);
        if (!p.dash.empty()) {
            pdf_obj *d = pdf_dict_put_array(ctx, bs, PDF_NAME(D), int(p.dash.size()));
            for (float v : p.dash)
                pdf_array_push_real(ctx, d, v);
        }
        // /Border is the older way to give the same thing; left in place it could contradict the
        // /BS just written.
        pdf_dict_del(ctx, obj, PDF_NAME(Border));
    } else {
        pdf_dict_del(ctx, obj, PDF_NAME(BS));
        pdf_dict_del(ctx, obj, PDF_NAME(Border));
        if (p.type == "Link") {
            // No border is the default readers assume for links only with /Border [0 0 0].
            pdf_obj *b = pdf_dict_put_array(ctx, obj, PDF_NAME(Border), 3);
            pdf_array_push_int(ctx, b, 0);
            pdf_array_push_int(ctx, b, 0);
            pdf_array_push_int(ctx, b, 0);
        }
    }
    pdf_dict_put_date(ctx, obj, PDF_NAME(M), p.modified);
    if (p.created)
        pdf_dict_put_date(ctx, obj, PDF_NAME(CreationDate), *p.created);
    else
        pdf_dict_del(ctx, obj, PDF_NAME(CreationDate));
    if (p.flags)
        pdf_dict_put_int(ctx, obj, PDF_NAME(F), p.flags);
    else
        pdf_dict_del(ctx, obj, PDF_NAME(F));
    // A Text note without a given icon keeps the /Name it already has; on other kinds the entry is
    // removed.
    if (p.iconName)
        pdf_dict_put_name(ctx, obj, PDF_NAME(Name), p.iconName->constData());
    else if (p.type != "Text")
        pdf_dict_del(ctx, obj, PDF_NAME(Name));
    if (p.overlayText)
        pdf_dict_puts_drop(ctx, obj, "OverlayText", pdf_new_text_string(ctx, p.overlayText->constData()));
    else
        pdf_dict_dels(ctx, obj, "OverlayText");
    if (!p.quads.empty()) {
        pdf_obj *qp = pdf_dict_put_array(ctx, obj, PDF_NAME(QuadPoints), int(p.quads.size()));
        for (float v : p.quads)
            pdf_array_push_real(ctx, qp, v);
    } else {
        pdf_dict_del(ctx, obj, PDF_NAME(QuadPoints));
    }
    if (!p.inks.empty()) {
        pdf_obj *ink = pdf_dict_put_array(ctx, obj, PDF_NAME(InkList), int(p.inks.size()));
        for (const std::vector<float> &stroke : p.inks) {
            pdf_obj *s = pdf_array_push_array(ctx, ink, int(stroke.size()));
            for (float v : stroke)
                pdf_array_push_real(ctx, s, v);
        }
    } else {
        pdf_dict_del(ctx, obj, PDF_NAME(InkList));
    }
    if (p.type == "Link") {
        // A link may carry an action or a destination, not both, so the two are cleared before one
        // is written. When the value has both a URL and a destination, the URL wins.
        pdf_dict_del(ctx, obj, PDF_NAME(A));
        pdf_dict_del(ctx, obj, PDF_NAME(Dest));
        if (p.url) {
            pdf_obj *action = pdf_dict_put_dict(ctx, obj, PDF_NAME(A), 2);
            pdf_dict_put(ctx, action, PDF_NAME(S), PDF_NAME(URI));
            pdf_dict_put_string(ctx, action, PDF_NAME(URI), p.url->constData(), std::size_t(p.url->size()));
        } else if (p.destinationPage >= 0) {
            pdf_obj *dest = pdf_dict_put_array(ctx, obj, PDF_NAME(Dest), 5);
            // Builds [page /XYZ x y zoom]. A null in such a destination tells the reader to keep
            // its current value, so the zoom is left alone in both cases and the position too when
            // no point was given.
            pdf_array_push(ctx, dest, pdf_lookup_page_obj(ctx, doc, p.destinationPage));
            pdf_array_push_name(ctx, dest, "XYZ");
            if (p.destinationHasPoint) {
                pdf_array_push_real(ctx, dest, p.destinationX);
                pdf_array_push_real(ctx, dest, p.destinationY);
            } else {
                pdf_array_push(ctx, dest, PDF_NULL);
                pdf_array_push(ctx, dest, PDF_NULL);
            }
            pdf_array_push(ctx, dest, PDF_NULL);
        }
    }
    for (std::size_t i = 0; i < p.extraKeys.size(); ++i)
        pdf_dict_puts_drop(ctx, obj, p.extraKeys[i].constData(),
                           pdf_new_text_string(ctx, p.extraValues[i].constData()));
    for (const QByteArray &key : p.removedKeys)
        pdf_dict_dels(ctx, obj, key.constData());
}

// The MuPDF annotation (or widget) whose dictionary is `obj`; null for
// links and pop-ups, which MuPDF keeps no annotation object for.
pdf_annot *liveAnnotation(fz_context *ctx, pdf_page *page, pdf_obj *obj)
{
    // /Annots may hold a reference where MuPDF hands back another one to the same object.
    // Resolving both sides gives the dictionary itself, so comparing pointers is enough.
    pdf_obj *target = pdf_resolve_indirect(ctx, obj);
    for (pdf_annot *a = pdf_first_annot(ctx, page); a; a = pdf_next_annot(ctx, a))
        if (pdf_resolve_indirect(ctx, pdf_annot_obj(ctx, a)) == target)
            return a;
    // MuPDF keeps form fields in a list of their own, apart from the other annotations, so both
    // lists have to be walked.
    for (pdf_annot *a = pdf_first_widget(ctx, page); a; a = pdf_next_widget(ctx, a))
        if (pdf_resolve_indirect(ctx, pdf_annot_obj(ctx, a)) == target)
            return a;
    return nullptr;
}

} // namespace

void PDFPage::dropLoadedPage()
{
    if (!m_page)
        return;
    fz_context *ctx = m_core->context();
    auto *page = static_cast<fz_page *>(m_page);
    // Cleared before the drop, so that an error while dropping can't leave a pointer to a page
    // that is already released. The next loadedPage() call then loads the page again. The result
    // is ignored because nothing is left to undo.
    m_page = nullptr;
    const MuFailure f = muTry(ctx, [&] { fz_drop_page(ctx, page); });
    (void)f;
}

void PDFPage::resetText()
{
    // Just raises the flag; the text itself is replaced by a later reader, so no text mutex is
    // needed while the document's lock is held.
    m_textStale = true;
}

void PDFPage::reloadLinks()
{
    auto *page = static_cast<fz_page *>(m_page);
    // With no page loaded there is no list to refresh: the links are read from /Annots when the
    // page is loaded.
    if (!page)
        return;
    fz_context *ctx = m_core->context();
    pdf_document *doc = m_core->pdf;
    const int index = m_index;
    // The link list MuPDF read when it loaded the page, read again from
    // /Annots in place: dropping the page instead would load it again by
    // a walk of the page tree.
    fz_link *fresh = nullptr;
    const MuFailure f = muTry(ctx, [&] {
        pdf_page *pp = pdf_page_from_fz_page(ctx, page);
        fz_matrix ctm = fz_identity;
        // The page's own transform is passed on, so that the new links land in the same
        // coordinates as those read when the page was loaded.
        pdf_page_transform(ctx, pp, nullptr, &ctm);
        fresh = pdf_load_link_annots(ctx, doc, pp, pdf_dict_get(ctx, pp->obj, PDF_NAME(Annots)), index, ctm);
        // The old list is released after the new one has been read. If reading fails, control
        // leaves before this line and the page still owns a valid list until it is dropped below.
        fz_drop_link(ctx, pp->links);
        pp->links = fresh;
    });
    if (f.failed())
        dropLoadedPage(); // loaded again, links and all, when next used
}

void PDFPage::resetAfterEdit(int newIndex)
{
    dropLoadedPage();
    resetText();
    m_index = newIndex;
    // A negative index marks a page removed from the document. It has no boxes left to read, so
    // the geometry read last stays as it was.
    if (newIndex >= 0)
        loadGeometry();
}

PDFAnnotation PDFPage::addAnnotation(const PDFAnnotation &annotation)
{
    fz_context *ctx = m_core->context();
    // Held until the return, so the checks, the write and the reading back see the same state of
    // the document.
    std::lock_guard lock(m_core->mutex);
    m_core->requireWritable();
    if (m_index < 0)
        throw PDFError(PDFErrorCode::pageOutOfRange);
    // Checked before prepare(), which dereferences the type without asking.
    if (!annotation.type || !isWritableType(annotation.type->toLatin1()))
        throw PDFError(PDFErrorCode::invalidArgument,
                       QStringLiteral("annotation type ") + annotation.type.value_or(QString()));
    const Prepared p = prepare(annotation, nullptr, m_core->pageCount);
    const bool isLink = p.type == "Link";
    auto *page = static_cast<fz_page *>(loadedPage());
    if (!page)
        throw PDFError(PDFErrorCode::editFailed, QStringLiteral("page cannot be loaded"));
    pdf_document *doc = m_core->pdf;
    // Declared outside the lambda so that the clean-up below can reach them even when the write
    // stops halfway. In each call one of the two is set and the other stays null.
    pdf_annot *annot = nullptr;
    pdf_obj *obj = nullptr;
    const MuFailure f = muTry(ctx, [&] {
        pdf_page *pp = pdf_page_from_fz_page(ctx, page);
        if (isLink) {
            pdf_obj *pageObj = pp->obj;
            // The array may be missing on a page without annotations, in which case one is made.
            // An entry that is not an array is replaced.
            pdf_obj *annots = pdf_dict_get(ctx, pageObj, PDF_NAME(Annots));
            if (!pdf_is_array(ctx, annots))
                annots = pdf_dict_put_array(ctx, pageObj, PDF_NAME(Annots), 1);
            obj = pdf_add_new_dict(ctx, doc, 8);
            pdf_dict_put(ctx, obj, PDF_NAME(Type), PDF_NAME(Annot));
            pdf_dict_put(ctx, obj, PDF_NAME(Subtype), PDF_NAME(Link));
            pdf_dict_put(ctx, obj, PDF_NAME(P), pageObj);
            // The fields are written before the link enters /Annots, so an error in writing them
            // doesn't leave a half-filled link on the page.
            writeFields(ctx, doc, obj, p);
            pdf_array_push(ctx, annots, obj);
        } else {
            annot = pdf_create_annot(ctx, pp, pdf_annot_type_from_string(ctx, p.type.constData()));
            writeFields(ctx, doc, pdf_annot_obj(ctx, annot), p);
            // The fields went into the dictionary behind MuPDF's back. Marking the annotation
            // dirty tells pdf_update_annot that the appearance must be drawn again.
            pdf_dirty_annot(ctx, annot);
            pdf_update_annot(ctx, annot);
        }
    });
    // Releases our own references; the document keeps the objects through its own. This runs in a
    // second guarded call and before throwIfFailed, so that a failed write doesn't leak them.
    const MuFailure dropped = muTry(ctx, [&] {
        pdf_drop_obj(ctx, obj);
        pdf_drop_annot(ctx, annot);
    });
    (void)dropped;
    detail::throwIfFailed(f, PDFErrorCode::editFailed);
    if (isLink)
        reloadLinks(); // the page's link list is read at load
    if (!drawsNoText(annotation.type))
        resetText();
    const QString name = QString::fromUtf8(p.name);
    // Read back instead of returning the argument, because drawing the appearance may have changed
    // the bounds, and the index and object number are known only now.
    for (PDFAnnotation &a : annotations())
        if (a.name == name)
            return a;
    throw PDFError(PDFErrorCode::editFailed, QStringLiteral("annotation not written"));
}

namespace {

// Index in /Annots of the annotation a value identifies: by name, then
// object number, then its index (whose type must still match).
int findAnnotation(const std::vector<PDFAnnotation> &all, const PDFAnnotation &target)
{
    // Once a name is given it alone decides. A miss returns -1 without trying the number or the
    // index, which might by now point at a different annotation.
    if (target.name) {
        for (const PDFAnnotation &a : all)
            if (a.name == target.name)
                return a.indexOnPage;
        return -1;
    }
    if (target.objectNumber > 0) {
        for (const PDFAnnotation &a : all)
            if (a.objectNumber == target.objectNumber)
                return a.indexOnPage;
        return -1;
    }
    // The index is the weakest key, since removing an earlier entry shifts it. It is accepted only
    // with the same type and for entries that have no object number either.
    for (const PDFAnnotation &a : all)
        if (a.indexOnPage == target.indexOnPage && a.type == target.type && a.objectNumber == 0)
            return a.indexOnPage;
    return -1;
}

bool isStructuralType(const std::optional<QString> &type)
{
    return type == QLatin1String("Widget") || type == QLatin1String("Popup");
}

} // namespace

PDFAnnotation PDFPage::updateAnnotation(const PDFAnnotation &changed)
{
    fz_context *ctx = m_core->context();
    std::lock_guard lock(m_core->mutex);
    m_core->requireWritable();
    const std::vector<PDFAnnotation> all = annotations();
    const int at = findAnnotation(all, changed);
    if (at < 0)
        throw PDFError(PDFErrorCode::annotationNotFound);
    // `at` is a position in /Annots, not in `all`, hence the second search. It can't come up
    // empty, because `at` was taken from an element of `all`.
    const PDFAnnotation &old = *std::find_if(all.begin(), all.end(),
                                             [&](const PDFAnnotation &a) { return a.indexOnPage == at; });
    if (changed.type != old.type)
        throw PDFError(PDFErrorCode::invalidArgument, QStringLiteral("the type of an annotation cannot change"));
    if (isStructuralType(old.type) || !old.type)
        throw PDFError(PDFErrorCode::invalidArgument, QStringLiteral("form fields and pop-ups are not edited here"));
    PDFAnnotation next = changed;
    if (!next.name)
        next.name = old.name; // keeps an existing name; prepare() makes one when there is none
    // Passing `old` lets prepare() tell a new modification date from the one read earlier and
    // leave unchanged extra strings as the file has them.
    const Prepared p = prepare(next, &old, m_core->pageCount);
    const bool isLink = p.type == "Link";
    auto *page = static_cast<fz_page *>(loadedPage());
    if (!page)
        throw PDFError(PDFErrorCode::editFailed, QStringLiteral("page cannot be loaded"));
    pdf_document *doc = m_core->pdf;
    const MuFailure f = muTry(ctx, [&] {
        pdf_page *pp = pdf_page_from_fz_page(ctx, page);
        // The loaded page's own object: no walk of a long book's page tree.
        pdf_obj *annots = pdf_dict_get(ctx, pp->obj, PDF_NAME(Annots));
        pdf_obj *obj = pdf_array_get(ctx, annots, at);
        writeFields(ctx, doc, obj, p);
        // Links have no live annotation and draw no appearance, so for them the written dictionary
        // is the whole change and reloadLinks() follows below.
        if (pdf_annot *annot = liveAnnotation(ctx, pp, obj)) {
            pdf_dirty_annot(ctx, annot);
            pdf_update_annot(ctx, annot);
        }
    });
    detail::throwIfFailed(f, PDFErrorCode::editFailed);
    if (isLink)
        reloadLinks();
    if (!drawsNoText(old.type))
        resetText();
    const QString name = QString::fromUtf8(p.name);
    for (PDFAnnotation &a : annotations())
        if (a.name == name)
            return a;
    throw PDFError(PDFErrorCode::editFailed, QStringLiteral("annotation not written"));
}

void PDFPage::removeAnnotation(const PDFAnnotation &annotation)
{
    fz_context *ctx = m_core->context();
    std::lock_guard lock(m_core->mutex);
    m_core->requireWritable();
    const std::vector<PDFAnnotation> all = annotations();
    const int at = findAnnotation(all, annotation);
    if (at < 0)
        throw PDFError(PDFErrorCode::annotationNotFound);
    const PDFAnnotation &old = *std::find_if(all.begin(), all.end(),
                                             [&](const PDFAnnotation &a) { return a.indexOnPage == at; });
    // Pop-ups pass this check, unlike in updateAnnotation, and are taken out through the branch
    // without a live annotation.
    if (old.type == QLatin1String("Widget"))
        throw PDFError(PDFErrorCode::invalidArgument, QStringLiteral("form fields are not removed here"));
    auto *page = static_cast<fz_page *>(loadedPage());
    if (!page)
        throw PDFError(PDFErrorCode::editFailed, QStringLiteral("page cannot be loaded"));
    bool reload = false;
    const MuFailure f = muTry(ctx, [&] {
        pdf_page *pp = pdf_page_from_fz_page(ctx, page);
        // The loaded page's own object: no walk of a long book's page tree.
        pdf_obj *annots = pdf_dict_get(ctx, pp->obj, PDF_NAME(Annots));
        pdf_obj *obj = pdf_array_get(ctx, annots, at);
        if (pdf_annot *annot = liveAnnotation(ctx, pp, obj)) {
            pdf_delete_annot(ctx, pp, annot); // takes its pop-up with it
        } else {
            // A link or pop-up has to be taken out of /Annots by hand, along with the pop-up it
            // may refer to.
            pdf_obj *popup = pdf_dict_get(ctx, obj, PDF_NAME(Popup));
            if (popup) {
                const int i = pdf_array_find(ctx, annots, popup);
                if (i >= 0)
                    pdf_array_delete(ctx, annots, i);
            }
            // Searched again instead of using `at`, because deleting the pop-up may have shifted
            // the entries. With the pop-up at 2 and the annotation at 5, the annotation is now at
            // 4.
            pdf_array_delete(ctx, annots, pdf_array_find(ctx, annots, obj));
            reload = true;
        }
    });
    detail::throwIfFailed(f, PDFErrorCode::editFailed);
    if (reload)
        reloadLinks();
    // The kind removed decides: taking away free text removes words from the page, while a
    // highlight leaves the text as it was.
    if (!drawsNoText(old.type))
        resetText();
}

} // namespace vesk::pdf
