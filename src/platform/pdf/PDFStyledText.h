#pragma once

// A page's lines with the type they are set in (font size, weight,
// baseline), for readers that judge text by how it looks: the title of a
// first page is its largest type, not its first line.
//
// Unlike the rest of this layer the geometry is in the page's shown
// orientation (rotation applied): points from the top-left corner of the
// page as displayed, y down. "Above" and "the upper part" then mean what a
// reader sees, also on a turned page. Values only; any thread.

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

namespace vesk::pdf {

// A run of one line in one font at one size.
struct PDFTextSpan
{
    QString text;
    float size = 0;     // font size in points
    float baseline = 0; // y of the glyphs' origins
    bool bold = false;
    QRectF bounds;
};

struct PDFTextLine
{
    std::vector<PDFTextSpan> spans; // in reading order
    QRectF bounds;
    // Set for a line that runs left to right; a line set vertically or at
    // an angle (a stamp in the margin) is not.
    bool horizontal = true;

    [[nodiscard]] QString text() const
    {
        QString out;
        for (const PDFTextSpan &span : spans)
            out += span.text;
        return out;
    }
};

struct PDFStyledText
{
    QSizeF pageSize; // as shown
    std::vector<PDFTextLine> lines;
};

} // namespace vesk::pdf
