#pragma once

// Writes small PDFs for the pdf layer's tests with MuPDF itself: text in
// Helvetica at known positions, links, annotations, an outline, document
// information, page labels, and encryption.

#include <QByteArray>
#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

#include <QStringList>

namespace vesk::pdf::test {

struct TestText
{
    QPointF origin; // baseline start, page space
    QString text;   // Latin-1
    double fontSize = 12;
};

struct TestLink
{
    QRectF rect;
    std::optional<QString> uri;
    std::optional<int> targetPage; // with targetPoint as /XYZ
    QPointF targetPoint;
    std::optional<QString> targetName; // a GoTo action to this named destination
};

struct TestAnnotation
{
    QString subtype = QStringLiteral("Highlight");
    QRectF rect;
    std::vector<QPointF> quadPoints;
    std::optional<QColor> color;
    std::optional<double> opacity;
    std::optional<QString> contents;
    std::optional<QString> title;          // /T
    std::optional<QString> alternateName;  // /TU
    std::optional<QString> parentName;     // a parent field with this /T
    std::optional<QString> parentAlternateName; // and this /TU (a parent is made for either)
    std::optional<QString> defaultAppearance; // /DA
};

struct TestPage
{
    QRectF mediaBox{0, 0, 612, 792};
    std::optional<QRectF> cropBox;
    int rotate = 0;
    std::vector<TestText> texts;
    std::vector<TestLink> links;
    std::vector<TestAnnotation> annotations;
    QByteArray extraContent; // appended to the content stream as is
    bool brokenFont = false; // text drawn with a font whose program is garbage
};

struct TestOutlineItem
{
    QString title;
    int page = 0;
    QPointF point;
    bool open = true;
    std::vector<TestOutlineItem> children;
    // When set, a GoTo action to this named destination instead of page
    // and point.
    std::optional<QString> destinationName;
};

struct TestNamedDestination
{
    QString name;
    int page = 0;
    QPointF point; // as /XYZ
    bool asDictionary = false; // the value a dictionary holding the array as /D
};

struct TestPageLabelRange
{
    int startPage = 0;
    QString style; // "D", "R", "r", "A", "a" or empty
    QString prefix;
    int first = 1;
};

struct TestPDF
{
    std::vector<TestPage> pages;
    std::vector<TestOutlineItem> outline;
    bool cyclicOutline = false; // the last top-level item points back to the first
    // Written to the /Dests name tree (sorted, two names per leaf, so the
    // tree has several leaves), or to the catalogue's older /Dests
    // dictionary; names are then referred to as name objects.
    std::vector<TestNamedDestination> namedDestinations;
    bool namedDestinationsInDictionary = false;
    std::optional<QString> title, author, subject, keywords, creator, producer;
    std::optional<QString> creationDate; // raw PDF date text
    std::optional<QString> language;
    bool marked = false;
    bool structureTree = false;
    std::vector<TestPageLabelRange> pageLabels;
    std::optional<QString> userPassword;
    std::optional<QString> ownerPassword;
    int permissions = ~0; // /P bits when encrypted
    bool openActionScript = false;
    // When set, a Form XObject with this content, shared by every page as
    // /Fm1 (box: the whole page). Every page also has /Sh1, an axial red to
    // blue shading, for content to paint with "sh".
    QByteArray sharedFormContent;
    // When set (with sharedFormContent), a form with this content in /Fm1's
    // own resources as /Fm2.
    QByteArray innerFormContent;
};

// The PDF's bytes; throws std::runtime_error when MuPDF fails.
[[nodiscard]] QByteArray buildPDF(const TestPDF &spec);
// Writes buildPDF(spec) to a file; throws on failure.
void writePDF(const QString &path, const TestPDF &spec);

// A page of `lines` text lines at 12 pt, 14 pt apart, from the top margin.
[[nodiscard]] TestPage textPage(const std::vector<QString> &lines);

// A PDF of `pages` pages written by hand the way TeX's graphics packages
// write them: each page draws a form whose pattern paints an axial shading
// with a stitching function of two exponential ones, all written inside the
// shading (direct dictionaries inside direct dictionaries), and a line of
// text naming `document`, the page and a DOI.
[[nodiscard]] QByteArray stitchedShadingPDF(int document, int pages);

// The first `count`, in name order, of the real PDFs the TeX Live manual
// packages install (texlive-latex-base-doc, texlive-publishers-doc): files
// from many producers, with shadings, functions, forms and fonts. Empty
// when the packages are not installed.
[[nodiscard]] QStringList texLiveManualPDFs(qsizetype count);

} // namespace vesk::pdf::test
