// The processor sits in front of MuPDF's buffer processor, which writes the
// operators it is handed back out as content. Everything passes through
// except path construction, which is held until the path is painted: then
// the path's bounds (its points under the current transform, widened by half
// the line width when stroked, cut by the clip) decide whether it goes on.
//
// Callbacks run inside MuPDF's interpreter: they report failure by setting
// the run's flag, never by throwing C++ exceptions across its frames.

#include "platform/pdf/PDFContentFilter.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace vesk::pdf::detail {
namespace {

// The page is depth 0, so a form at depth 32 may be read but may draw no form of its own. At most
// 32 forms are then open at once, which fits formStack's 33 entries.
constexpr int kMaxFormDepth = 32;

// What the run over one page shares between the page's stream and its forms.
struct Run
{
    pdf_document *pdf = nullptr;
    const std::vector<fz_rect> *areas = nullptr;
    bool commit = false;  // false: only read, change nothing
    bool failed = false;  // a stream did not read cleanly
    // Object numbers of the forms being read; no destructor, as MuPDF may
    // unwind past it.
    int formStack[kMaxFormDepth + 1] = {};
    int formCount = 0;
};

// Whether the painted bounds meet an area. A line without width still has
// extent along one side, so a zero-width side counts when it lies inside.
bool sideMeets(float p0, float p1, float a0, float a1)
{
    // Touching is not meeting: a side from 0 to 10 misses an area from 10 to 20, since 10 < 10 is
    // false. A line at exactly x = 10 misses it too, while one at 12 lies inside and counts.
    if (p0 == p1)
        return a0 < p0 && p0 < a1;
    return p0 < a1 && a0 < p1;
}

bool meetsAny(const Run &run, fz_rect r)
{
    if (r.x0 > r.x1 || r.y0 > r.y1)
        return false;
    return std::any_of(run.areas->begin(), run.areas->end(), [&](const fz_rect &a) {
        return sideMeets(r.x0, r.x1, a.x0, a.x1) && sideMeets(r.y0, r.y1, a.y0, a.y1);
    });
}

// Intersection that keeps zero-width results (a hairline inside a clip).
fz_rect cut(fz_rect a, fz_rect b)
{
    // A side from 0 to 10 cut by a clip from 10 to 20 gives 10 to 10, kept as zero width; a clip
    // from 12 to 20 gives 12 to 10, which is nothing. The result {1, 1, 0, 0} stays nothing under
    // further cuts, as its low edges can only rise and its high edges only fall.
    fz_rect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
    if (r.x0 > r.x1 || r.y0 > r.y1)
        return fz_rect{1, 1, 0, 0}; // nothing
    return r;
}

// The part of the PDF graphics state needed to work out what a path paints; the defaults are a
// page's starting state, with no clip yet. The ctm leads to page space and the clip is kept there,
// so rectangles taken under different transforms can be compared.
struct GState
{
    fz_matrix ctm = fz_identity;
    float lineWidth = 1;
    fz_rect clip = fz_infinite_rect;
};

enum class PathOp { m, l, c, v, y, h, re };

// One path operator with its operands as the stream gave them, before the transform, so
// replayPath() can write back the same numbers. How many of the six are in use depends on op: six
// for c, four for v, y and re, two for m and l, none for h.
struct HeldOp
{
    PathOp op;
    float a[6];
};

struct Filter
{
    pdf_processor super; // first: MuPDF sees a pdf_processor
    pdf_processor *chain = nullptr;
    Run *run = nullptr;
    pdf_obj *resources = nullptr;    // the stream's resources, for reading
    pdf_obj *addTo = nullptr;        // the resources new form names go in (page)
    pdf_obj *ownResources = nullptr; // a form's copied resources, made on first need
    int depth = 0;
    int removed = 0; // drawings dropped here or in a form this stream draws

    GState gs;
    std::vector<GState> saved;
    std::vector<HeldOp> path;
    fz_rect pathBounds = fz_empty_rect; // page space; empty until a point
    bool hasPoint = false;
    int clip = 0; // pending W (1) or W* (2)
};

Filter *filterOf(pdf_processor *p)
{
    return reinterpret_cast<Filter *>(p);
}

pdf_processor *chainOf(pdf_processor *p)
{
    return filterOf(p)->chain;
}

// --- Plain forwarding --------------------------------------------------------

#define VESK_FWD0(op)                                                                                                  \
    void fwd_##op(fz_context *ctx, pdf_processor *p)                                                                   \
    {                                                                                                                  \
        pdf_processor *c = chainOf(p);                                                                                 \
        if (c->op_##op)                                                                                                \
            c->op_##op(ctx, c);                                                                                        \
    }
// The chain is handed its own pointer c, not p, because its callbacks expect their own struct
// behind it. A processor may leave callbacks null, so each is tested first.
#define VESK_FWD1(op, T1)                                                                                              \
    void fwd_##op(fz_context *ctx, pdf_processor *p, T1 a1)                                                            \
    {                                                                                                                  \
        pdf_processor *c = chainOf(p);                                                                                 \
        if (c->op_##op)                                                                                                \
            c->op_##op(ctx, c, a1);                                                                                    \
    }
#define VESK_FWD2(op, T1, T2)                                                                                          \
    void fwd_##op(fz_context *ctx, pdf_processor *p, T1 a1, T2 a2)                                                     \
    {                                                                                                                  \
        pdf_processor *c = chainOf(p);                                                                                 \
        if (c->op_##op)                                                                                                \
            c->op_##op(ctx, c, a1, a2);                                                                                \
    }
#define VESK_FWD3(op, T1, T2, T3)                                                                                      \
    void fwd_##op(fz_context *ctx, pdf_processor *p, T1 a1, T2 a2, T3 a3)                                              \
    {                                                                                                                  \
        pdf_processor *c = chainOf(p);                                                                                 \
        if (c->op_##op)                                                                                                \
            c->op_##op(ctx, c, a1, a2, a3);                                                                            \
    }
#define VESK_FWD4(op, T1, T2, T3, T4)                                                                                  \
    void fwd_##op(fz_context *ctx, pdf_processor *p, T1 a1, T2 a2, T3 a3, T4 a4)                                       \
    {                                                                                                                  \
        pdf_processor *c = chainOf(p);                                                                                 \
        if (c->op_##op)                                                                                                \
            c->op_##op(ctx, c, a1, a2, a3, a4);                                                                        \
    }
#define VESK_FWD6(op, T)                                                                                               \
    void fwd_##op(fz_context *ctx, pdf_processor *p, T a1, T a2, T a3, T a4, T a5, T a6)                               \
    {                                                                                                                  \
        pdf_processor *c = chainOf(p);                                                                                 \
        if (c->op_##op)                                                                                                \
            c->op_##op(ctx, c, a1, a2, a3, a4, a5, a6);                                                                \
    }

// Text, images and colours go on untested; only paths, shadings and forms are checked against the
// areas. Each forwarder also has to be set in newFilter(), since an operator whose callback is
// null would be missing from the output.
VESK_FWD1(j, int)
VESK_FWD1(J, int)
VESK_FWD1(M, float)
VESK_FWD2(d, pdf_obj *, float)
VESK_FWD1(ri, const char *)
VESK_FWD1(i, float)
VESK_FWD2(gs_begin, const char *, pdf_obj *)
VESK_FWD1(gs_BM, const char *)
VESK_FWD1(gs_ca, float)
VESK_FWD1(gs_CA, float)
VESK_FWD4(gs_SMask, pdf_obj *, pdf_obj *, float *, int)
VESK_FWD0(gs_end)
VESK_FWD0(BT)
VESK_FWD0(ET)
VESK_FWD1(Tc, float)
VESK_FWD1(Tw, float)
VESK_FWD1(Tz, float)
VESK_FWD1(TL, float)
VESK_FWD3(Tf, const char *, pdf_font_desc *, float)
VESK_FWD1(Tr, int)
VESK_FWD1(Ts, float)
VESK_FWD2(Td, float, float)
VESK_FWD2(TD, float, float)
VESK_FWD6(Tm, float)
VESK_FWD0(Tstar)
VESK_FWD1(TJ, pdf_obj *)
VESK_FWD2(Tj, char *, size_t)
VESK_FWD2(squote, char *, size_t)
VESK_FWD4(dquote, float, float, char *, size_t)
VESK_FWD2(d0, float, float)
VESK_FWD6(d1, float)
VESK_FWD2(CS, const char *, fz_colorspace *)
VESK_FWD2(cs, const char *, fz_colorspace *)
VESK_FWD4(SC_pattern, const char *, pdf_pattern *, int, float *)
VESK_FWD4(sc_pattern, const char *, pdf_pattern *, int, float *)
VESK_FWD2(SC_shade, const char *, fz_shade *)
VESK_FWD2(sc_shade, const char *, fz_shade *)
VESK_FWD2(SC_color, int, float *)
VESK_FWD2(sc_color, int, float *)
VESK_FWD1(G, float)
VESK_FWD1(g, float)
VESK_FWD3(RG, float, float, float)
VESK_FWD3(rg, float, float, float)
VESK_FWD4(K, float, float, float, float)
VESK_FWD4(k, float, float, float, float)
VESK_FWD2(BI, fz_image *, const char *)
VESK_FWD2(Do_image, const char *, fz_image *)
VESK_FWD1(MP, const char *)
VESK_FWD3(DP, const char *, pdf_obj *, pdf_obj *)
VESK_FWD1(BMC, const char *)
VESK_FWD3(BDC, const char *, pdf_obj *, pdf_obj *)
VESK_FWD0(EMC)
VESK_FWD0(BX)
VESK_FWD0(EX)
VESK_FWD1(gs_OP, int)
VESK_FWD1(gs_op, int)
VESK_FWD1(gs_OPM, int)
VESK_FWD1(gs_UseBlackPtComp, pdf_obj *)
VESK_FWD0(END)

#undef VESK_FWD0
#undef VESK_FWD1
#undef VESK_FWD2
#undef VESK_FWD3
#undef VESK_FWD4
#undef VESK_FWD6

// --- Graphics state ------------------------------------------------------------

void op_w(fz_context *ctx, pdf_processor *p, float width)
{
    filterOf(p)->gs.lineWidth = width;
    pdf_processor *c = chainOf(p);
    if (c->op_w)
        c->op_w(ctx, c, width);
}

void op_q(fz_context *ctx, pdf_processor *p)
{
    Filter *f = filterOf(p);
    f->saved.push_back(f->gs);
    if (f->chain->op_q)
        f->chain->op_q(ctx, f->chain);
}

void op_Q(fz_context *ctx, pdf_processor *p)
{
    Filter *f = filterOf(p);
    // A Q without a matching q leaves the tracked state as it is. The stack belongs to this
    // filter, so a surplus Q in a form cannot pop the state of the stream that draws it.
    if (!f->saved.empty()) {
        f->gs = f->saved.back();
        f->saved.pop_back();
    }
    if (f->chain->op_Q)
        f->chain->op_Q(ctx, f->chain);
}

void op_cm(fz_context *ctx, pdf_processor *p, float a, float b, float c, float d, float e, float g)
{
    Filter *f = filterOf(p);
    // The new matrix applies first, then the old one: after a scale by 2, a cm moving by 10 takes
    // x = 1 to 11 and then to 22. Swapping the arguments would give 12.
    f->gs.ctm = fz_concat(fz_make_matrix(a, b, c, d, e, g), f->gs.ctm);
    if (f->chain->op_cm)
        f->chain->op_cm(ctx, f->chain, a, b, c, d, e, g);
}

// --- Paths ---------------------------------------------------------------------

void hold(Filter *f, PathOp op, std::initializer_list<float> values, std::initializer_list<float> points)
{
    // The values and the points are separate because re has four operands but four corners to
    // measure, and h has neither. The points are transformed now, with the ctm in force as the
    // path is built.
    HeldOp held{op, {}};
    std::copy(values.begin(), values.end(), held.a);
    f->path.push_back(held);
    const float *v = points.begin();
    for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
        const fz_point pt = fz_transform_point_xy(v[i], v[i + 1], f->gs.ctm);
        if (!f->hasPoint) {
            f->pathBounds = fz_rect{pt.x, pt.y, pt.x, pt.y};
            f->hasPoint = true;
        } else {
            f->pathBounds = fz_include_point_in_rect(f->pathBounds, pt);
        }
    }
}

void op_m(fz_context *, pdf_processor *p, float x, float y)
{
    hold(filterOf(p), PathOp::m, {x, y}, {x, y});
}

void op_l(fz_context *, pdf_processor *p, float x, float y)
{
    hold(filterOf(p), PathOp::l, {x, y}, {x, y});
}

// A curve lies inside its control points' hull, so their bounds hold it.
void op_c(fz_context *, pdf_processor *p, float x1, float y1, float x2, float y2, float x3, float y3)
{
    hold(filterOf(p), PathOp::c, {x1, y1, x2, y2, x3, y3}, {x1, y1, x2, y2, x3, y3});
}

void op_v(fz_context *, pdf_processor *p, float x2, float y2, float x3, float y3)
{
    hold(filterOf(p), PathOp::v, {x2, y2, x3, y3}, {x2, y2, x3, y3});
}

void op_y(fz_context *, pdf_processor *p, float x1, float y1, float x3, float y3)
{
    hold(filterOf(p), PathOp::y, {x1, y1, x3, y3}, {x1, y1, x3, y3});
}

void op_h(fz_context *, pdf_processor *p)
{
    hold(filterOf(p), PathOp::h, {}, {});
}

void op_re(fz_context *, pdf_processor *p, float x, float y, float w, float h)
{
    // All four corners are measured, since a rotating transform can make any of them the
    // outermost, and w or h may be negative.
    hold(filterOf(p), PathOp::re, {x, y, w, h}, {x, y, x + w, y, x + w, y + h, x, y + h});
}

void op_W(fz_context *, pdf_processor *p)
{
    filterOf(p)->clip = 1;
}

void op_Wstar(fz_context *, pdf_processor *p)
{
    filterOf(p)->clip = 2;
}

void replayPath(fz_context *ctx, Filter *f)
{
    // Sends the held operators on in the order they came, then the pending clip, so the caller
    // must follow at once with a painting operator. The held state is left for paint() to clear.
    pdf_processor *c = f->chain;
    for (const HeldOp &o : f->path) {
        const float *a = o.a;
        switch (o.op) {
        case PathOp::m: if (c->op_m) c->op_m(ctx, c, a[0], a[1]); break;
        case PathOp::l: if (c->op_l) c->op_l(ctx, c, a[0], a[1]); break;
        case PathOp::c: if (c->op_c) c->op_c(ctx, c, a[0], a[1], a[2], a[3], a[4], a[5]); break;
        case PathOp::v: if (c->op_v) c->op_v(ctx, c, a[0], a[1], a[2], a[3]); break;
        case PathOp::y: if (c->op_y) c->op_y(ctx, c, a[0], a[1], a[2], a[3]); break;
        case PathOp::h: if (c->op_h) c->op_h(ctx, c); break;
        case PathOp::re: if (c->op_re) c->op_re(ctx, c, a[0], a[1], a[2], a[3]); break;
        }
    }
    if (f->clip == 1 && c->op_W)
        c->op_W(ctx, c);
    else if (f->clip == 2 && c->op_Wstar)
        c->op_Wstar(ctx, c);
}

using PaintOp = void (*)(fz_context *, pdf_processor *);

// Ends the held path with `paint`: passed on when what it paints misses
// every area, else dropped; a clip it sets is kept with "n".
void paint(fz_context *ctx, pdf_processor *p, PaintOp paintOp, bool fills, bool strokes)
{
    Filter *f = filterOf(p);
    bool drop = false;
    if ((fills || strokes) && f->hasPoint) {
        fz_rect painted = f->pathBounds;
        if (strokes) {
            // Under a scale by 2, a line of width 3 reaches 3 * 2 / 2 = 3 page units to each side
            // of the path. Widths below 1 count as 1, so a hairline of width 0 still has a margin:
            // 1 * 2 / 2 = 1.
            const float half = std::max(f->gs.lineWidth, 1.0f) * fz_matrix_expansion(f->gs.ctm) / 2;
            painted = fz_expand_rect(painted, half);
        }
        // A rectangle from x = 0 to 100 stroked at width 4 without scaling paints from -2 to 102
        // and meets an area starting at 101 if they also overlap vertically; filled only, it ends
        // at 100 and stays. The clip used is the one set by earlier paths, since a pending W does
        // not yet limit this painting.
        drop = meetsAny(*f->run, cut(painted, f->gs.clip));
    }
    if (drop) {
        ++f->removed;
        // The drawing goes but its clip must stay, or what is drawn after it, up to the next Q,
        // would lose that clip. Ending with n sets the clip without painting.
        if (f->clip) {
            replayPath(ctx, f);
            if (f->chain->op_n)
                f->chain->op_n(ctx, f->chain);
        }
    } else {
        replayPath(ctx, f);
        if (paintOp)
            paintOp(ctx, f->chain);
    }
    // The clip narrows only now, after the test, as PDF applies W to what follows the painting
    // operator. It is tracked as the box around the path, not its shape. A clip path without
    // points lets nothing through, so later painting in this state cannot meet an area.
    if (f->clip && f->hasPoint)
        f->gs.clip = cut(f->gs.clip, f->pathBounds);
    else if (f->clip)
        f->gs.clip = fz_rect{1, 1, 0, 0};
    f->path.clear();
    f->hasPoint = false;
    f->clip = 0;
}

#define VESK_PAINT(op, fills, strokes)                                                                                 \
    void op_##op(fz_context *ctx, pdf_processor *p)                                                                    \
    {                                                                                                                  \
        paint(ctx, p, chainOf(p)->op_##op, fills, strokes);                                                            \
    }
VESK_PAINT(S, false, true)
VESK_PAINT(s, false, true)
VESK_PAINT(F, true, false)
VESK_PAINT(f, true, false)
VESK_PAINT(fstar, true, false)
VESK_PAINT(B, true, true)
VESK_PAINT(Bstar, true, true)
VESK_PAINT(b, true, true)
VESK_PAINT(bstar, true, true)
VESK_PAINT(n, false, false)
#undef VESK_PAINT

void op_sh(fz_context *ctx, pdf_processor *p, const char *name, fz_shade *shade)
{
    Filter *f = filterOf(p);
    // A shading fills the current clip without any path, so its own extent under the ctm, cut by
    // the clip, stands for what it paints. Dropping it needs no replay, and it counts as one
    // drawing.
    const fz_rect painted = cut(fz_bound_shade(ctx, shade, f->gs.ctm), f->gs.clip);
    if (meetsAny(*f->run, painted)) {
        ++f->removed;
        return;
    }
    if (f->chain->op_sh)
        f->chain->op_sh(ctx, f->chain, name, shade);
}

// --- Forms -----------------------------------------------------------------------

struct StreamResult
{
    fz_buffer *content = nullptr;
    pdf_obj *ownResources = nullptr;
    int removed = 0;
};

StreamResult filterStream(fz_context *ctx, Run &run, pdf_obj *contents, pdf_obj *resources, pdf_obj *addTo,
                          const GState &start, int depth);

// A new name in `dict` (our prefix and a number).
void putUnique(fz_context *ctx, pdf_obj *dict, pdf_obj *value, char *name, std::size_t size)
{
    // Counts up from 1 until the name is free, so with VeskloreForm1 taken the value goes in as
    // VeskloreForm2. The caller reads the chosen name back from its buffer; the 32 bytes
    // op_Do_form() gives hold the 12 letters, any int and the final zero.
    for (int n = 1;; ++n) {
        fz_snprintf(name, size, "VeskloreForm%d", n);
        if (!pdf_dict_gets(ctx, dict, name)) {
            pdf_dict_puts(ctx, dict, name, value);
            return;
        }
    }
}

// The XObject dictionary of the resources this stream's new names go in:
// the page's own, or a copy made for the form being rewritten.
pdf_obj *xobjectsForNewNames(fz_context *ctx, Filter *f)
{
    pdf_obj *res = f->addTo;
    if (!res) {
        // Copied once per stream, so several rewritten forms in it share one dictionary. The
        // source is the resources the form was read with, which are the drawing stream's when the
        // form has none.
        if (!f->ownResources) {
            f->ownResources = pdf_is_dict(ctx, f->resources) ? pdf_copy_dict(ctx, f->resources)
                                                              : pdf_new_dict(ctx, f->run->pdf, 4);
            // pdf_copy_dict copies one level only, so the XObject dictionary inside is still
            // shared with the original; it gets its own copy before any name is added.
            pdf_obj *old = pdf_dict_get(ctx, f->ownResources, PDF_NAME(XObject));
            if (pdf_is_dict(ctx, old))
                pdf_dict_put_drop(ctx, f->ownResources, PDF_NAME(XObject), pdf_copy_dict(ctx, old));
            else
                pdf_dict_put_dict(ctx, f->ownResources, PDF_NAME(XObject), 4);
        }
        res = f->ownResources;
    }
    pdf_obj *xobjects = pdf_dict_get(ctx, res, PDF_NAME(XObject));
    if (!pdf_is_dict(ctx, xobjects))
        xobjects = pdf_dict_put_dict(ctx, res, PDF_NAME(XObject), 4);
    return xobjects;
}

// Reads the form through a filter of its own before deciding how it is drawn. A form that loses
// nothing is passed on under its old name; otherwise the drawing stream gets a rewritten copy
// under a new name. The original form is left as it is, because it may also be drawn elsewhere,
// outside the areas.
void op_Do_form(fz_context *ctx, pdf_processor *p, const char *name, pdf_obj *form, pdf_obj *pageResources)
{
    Filter *f = filterOf(p);
    Run &run = *f->run;
    // Number 0 means a form that is not an object of its own and cannot be looked up in the stack;
    // the depth limit still stops it.
    const int num = pdf_to_num(ctx, form);
    if (f->depth >= kMaxFormDepth
        || (num > 0 && std::find(run.formStack, run.formStack + run.formCount, num) != run.formStack + run.formCount)) {
        run.failed = true; // a form drawing itself
        return;
    }
    // The form starts from the state at the point where it is drawn. Its Matrix applies first,
    // then the ctm: with a Matrix moving by 10 and a ctm scaling by 2, x = 5 in the form lands at
    // 30 in page space.
    GState start;
    start.ctm = fz_concat(pdf_dict_get_matrix(ctx, form, PDF_NAME(Matrix)), f->gs.ctm);
    start.lineWidth = f->gs.lineWidth;
    // A form without a usable box is taken as unclipped, never as empty.
    pdf_obj *bbox = pdf_dict_get(ctx, form, PDF_NAME(BBox));
    start.clip = f->gs.clip;
    if (pdf_is_array(ctx, bbox) && pdf_array_len(ctx, bbox) == 4)
        start.clip = cut(f->gs.clip, fz_transform_rect(pdf_to_rect(ctx, bbox), start.ctm));
    pdf_obj *formResources = pdf_dict_get(ctx, form, PDF_NAME(Resources));
    if (!pdf_is_dict(ctx, formResources))
        formResources = f->resources;

    run.formStack[run.formCount++] = num;
    StreamResult inner;
    // fz_try is built on setjmp: without fz_var, values changed inside the try could be stale when
    // fz_always drops them after a failure.
    fz_var(inner);
    pdf_obj *copy = nullptr;
    pdf_obj *ref = nullptr;
    fz_var(copy);
    fz_var(ref);
    fz_try(ctx)
    {
        inner = filterStream(ctx, run, form, formResources, nullptr, start, f->depth + 1);
        if (inner.removed == 0 || !run.commit) {
            if (f->chain->op_Do_form)
                f->chain->op_Do_form(ctx, f->chain, name, form, pageResources);
        } else {
            // The copy keeps the form's dictionary (its matrix, box, group)
            // with the new content; its resources are the copy made for
            // names of rewritten forms inside it, if any.
            copy = pdf_copy_dict(ctx, form);
            pdf_dict_del(ctx, copy, PDF_NAME(Length));
            if (inner.ownResources)
                pdf_dict_put(ctx, copy, PDF_NAME(Resources), inner.ownResources);
            // Each drawing of a form that loses something gets its own copy, because another
            // transform or clip may remove other parts of it.
            ref = pdf_add_stream(ctx, run.pdf, inner.content, copy, 0);
            char newName[32];
            putUnique(ctx, xobjectsForNewNames(ctx, f), ref, newName, sizeof newName);
            if (f->chain->op_Do_form)
                f->chain->op_Do_form(ctx, f->chain, newName, ref, pageResources);
            // Added to this stream's count so the change spreads outward: a form whose only change
            // is in an inner form must be rewritten too, or it would still name the old one. A
            // form losing 2 drawings, drawn twice on a page, adds 4.
            f->removed += inner.removed;
        }
    }
    fz_always(ctx)
    {
        --run.formCount;
        pdf_drop_obj(ctx, ref);
        pdf_drop_obj(ctx, copy);
        pdf_drop_obj(ctx, inner.ownResources);
        fz_drop_buffer(ctx, inner.content);
    }
    fz_catch(ctx)
    {
        // Not rethrown: reading goes on, and runPage() turns the flag into an error at the end,
        // before the page's Contents is replaced.
        run.failed = true;
    }
}

// --- The processor ---------------------------------------------------------------

void closeFilter(fz_context *ctx, pdf_processor *p)
{
    pdf_close_processor(ctx, chainOf(p));
}

void dropFilter(fz_context *ctx, pdf_processor *p)
{
    Filter *f = filterOf(p);
    pdf_drop_processor(ctx, f->chain);
    pdf_drop_obj(ctx, f->ownResources);
    // The memory came from pdf_new_processor() and is released by MuPDF, which knows nothing of
    // the C++ members, so the destructor is called by hand to free the vectors.
    f->~Filter();
}

Filter *newFilter(fz_context *ctx, pdf_processor *chain, Run &run)
{
    void *memory = pdf_new_processor(ctx, int(sizeof(Filter)));
    // Value-initialisation zeroes super along with the rest, including what pdf_new_processor()
    // filled in, so the reference count and the close and drop callbacks are set here. Callbacks
    // not set below stay null.
    auto *f = new (memory) Filter();
    pdf_processor &s = f->super;
    s.refs = 1;
    s.close_processor = closeFilter;
    s.drop_processor = dropFilter;
    f->chain = chain;
    f->run = &run;

#define VESK_SET(op) s.op_##op = op_##op;
#define VESK_SETF(op) s.op_##op = fwd_##op;
    VESK_SET(w) VESK_SETF(j) VESK_SETF(J) VESK_SETF(M) VESK_SETF(d) VESK_SETF(ri) VESK_SETF(i)
    VESK_SETF(gs_begin) VESK_SETF(gs_BM) VESK_SETF(gs_ca) VESK_SETF(gs_CA) VESK_SETF(gs_SMask) VESK_SETF(gs_end)
    VESK_SET(q) VESK_SET(Q) VESK_SET(cm)
    VESK_SET(m) VESK_SET(l) VESK_SET(c) VESK_SET(v) VESK_SET(y) VESK_SET(h) VESK_SET(re)
    VESK_SET(S) VESK_SET(s) VESK_SET(F) VESK_SET(f) VESK_SET(fstar) VESK_SET(B) VESK_SET(Bstar) VESK_SET(b)
    VESK_SET(bstar) VESK_SET(n) VESK_SET(W) VESK_SET(Wstar)
    VESK_SETF(BT) VESK_SETF(ET) VESK_SETF(Tc) VESK_SETF(Tw) VESK_SETF(Tz) VESK_SETF(TL) VESK_SETF(Tf)
    VESK_SETF(Tr) VESK_SETF(Ts) VESK_SETF(Td) VESK_SETF(TD) VESK_SETF(Tm) VESK_SETF(Tstar) VESK_SETF(TJ)
    VESK_SETF(Tj) VESK_SETF(squote) VESK_SETF(dquote) VESK_SETF(d0) VESK_SETF(d1)
    VESK_SETF(CS) VESK_SETF(cs) VESK_SETF(SC_pattern) VESK_SETF(sc_pattern) VESK_SETF(SC_shade)
    VESK_SETF(sc_shade) VESK_SETF(SC_color) VESK_SETF(sc_color) VESK_SETF(G) VESK_SETF(g) VESK_SETF(RG)
    VESK_SETF(rg) VESK_SETF(K) VESK_SETF(k)
    VESK_SETF(BI) VESK_SET(sh) VESK_SETF(Do_image) VESK_SET(Do_form)
    VESK_SETF(MP) VESK_SETF(DP) VESK_SETF(BMC) VESK_SETF(BDC) VESK_SETF(EMC) VESK_SETF(BX) VESK_SETF(EX)
    VESK_SETF(gs_OP) VESK_SETF(gs_op) VESK_SETF(gs_OPM) VESK_SETF(gs_UseBlackPtComp) VESK_SETF(END)
#undef VESK_SET
#undef VESK_SETF
    return f;
}

// Runs one stream (a page's content, or a form) through a filter into a new
// buffer. `addTo`: the resources new names go in, or null for a form (its
// own copy is made when needed and handed back).
StreamResult filterStream(fz_context *ctx, Run &run, pdf_obj *contents, pdf_obj *resources, pdf_obj *addTo,
                          const GState &start, int depth)
{
    StreamResult result;
    fz_buffer *buffer = nullptr;
    pdf_processor *chain = nullptr;
    Filter *filter = nullptr;
    fz_var(buffer);
    fz_var(chain);
    fz_var(filter);
    fz_try(ctx)
    {
        buffer = fz_new_buffer(ctx, 1024);
        chain = pdf_new_buffer_processor(ctx, buffer, 0);
        filter = newFilter(ctx, chain, run);
        chain = nullptr; // the filter owns it now
        filter->resources = resources;
        filter->addTo = addTo;
        filter->depth = depth;
        filter->gs = start;
        fz_cookie cookie{};
        pdf_process_contents(ctx, &filter->super, run.pdf, resources, contents, &cookie);
        // Closing lets the buffer processor finish its output, so it must come before the buffer
        // is handed over.
        pdf_close_processor(ctx, &filter->super);
        // The interpreter can carry on past bad content and only count it in the cookie, so no
        // exception would tell of it.
        if (cookie.errors > 0)
            run.failed = true;
        result.removed = filter->removed;
        result.ownResources = filter->ownResources;
        // Ownership moves to the result: the pointers are nulled so that fz_always below does not
        // drop what is being returned.
        filter->ownResources = nullptr;
        result.content = buffer;
        buffer = nullptr;
    }
    fz_always(ctx)
    {
        if (filter)
            pdf_drop_processor(ctx, &filter->super);
        pdf_drop_processor(ctx, chain);
        fz_drop_buffer(ctx, buffer);
    }
    fz_catch(ctx)
    {
        fz_rethrow(ctx);
    }
    return result;
}

// The page's resources, made on the page when it has none of its own or
// inherited.
pdf_obj *pageResources(fz_context *ctx, pdf_obj *pageObj)
{
    pdf_obj *res = pdf_dict_get_inheritable(ctx, pageObj, PDF_NAME(Resources));
    // An inherited dictionary is used in place, so names added to it are seen by the other pages
    // sharing it; putUnique() keeps them from replacing an existing one.
    if (!pdf_is_dict(ctx, res))
        res = pdf_dict_put_dict(ctx, pageObj, PDF_NAME(Resources), 4);
    return res;
}

int runPage(fz_context *ctx, Run &run, pdf_obj *pageObj)
{
    pdf_obj *contents = pdf_dict_get(ctx, pageObj, PDF_NAME(Contents));
    pdf_obj *res = pdf_dict_get_inheritable(ctx, pageObj, PDF_NAME(Resources));
    if (run.commit)
        res = pageResources(ctx, pageObj);
    StreamResult r;
    pdf_obj *ref = nullptr;
    fz_var(r);
    fz_var(ref);
    fz_try(ctx)
    {
        r = filterStream(ctx, run, contents, res, run.commit ? res : nullptr, GState{}, 0);
        // Forms report trouble only through the flag, so it is checked even when filterStream()
        // returns normally. Throwing here leaves the page with its old Contents.
        if (run.failed)
            fz_throw(ctx, FZ_ERROR_SYNTAX, "the page's content cannot be read cleanly");
        if (run.commit && r.removed > 0) {
            ref = pdf_add_stream(ctx, run.pdf, r.content, nullptr, 0);
            pdf_dict_put(ctx, pageObj, PDF_NAME(Contents), ref);
        }
    }
    fz_always(ctx)
    {
        pdf_drop_obj(ctx, ref);
        pdf_drop_obj(ctx, r.ownResources);
        fz_drop_buffer(ctx, r.content);
    }
    fz_catch(ctx)
    {
        fz_rethrow(ctx);
    }
    return r.removed;
}

} // namespace

// Goes through the page as removeVectorDrawings() would, but with no areas and nothing written, to
// find out whether its content reads cleanly. Trouble is reported as a MuPDF error, so call it
// inside fz_try.
void checkPageContent(fz_context *ctx, pdf_document *pdf, pdf_obj *pageObj)
{
    const std::vector<fz_rect> none;
    Run run;
    run.pdf = pdf;
    run.areas = &none;
    run.commit = false;
    runPage(ctx, run, pageObj);
}

// Returns how many paths and shadings were dropped, those inside forms included; 0 means Contents
// was not replaced. Fails with a MuPDF error like checkPageContent(). The areas are in page space.
int removeVectorDrawings(fz_context *ctx, pdf_document *pdf, pdf_obj *pageObj, const std::vector<fz_rect> &areas)
{
    Run run;
    run.pdf = pdf;
    run.areas = &areas;
    run.commit = true;
    return runPage(ctx, run, pageObj);
}

} // namespace vesk::pdf::detail
