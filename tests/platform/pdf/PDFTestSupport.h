#pragma once

#include "TestPDFBuilder.h"

#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFError.h"
#include "platform/pdf/PDFPage.h"

#include <gtest/gtest.h>

#include <memory>

namespace vesk::pdf::test {

inline std::shared_ptr<PDFDocument> openSpec(const TestPDF &spec)
{
    return PDFDocument::fromData(buildPDF(spec));
}

// Helvetica at 12 pt: cap height about 8.6 pt, descender about 2.5 pt.
inline void expectNear(const QRectF &actual, const QRectF &expected, double tolerance)
{
    EXPECT_NEAR(actual.left(), expected.left(), tolerance) << "left";
    EXPECT_NEAR(actual.top(), expected.top(), tolerance) << "min y";
    EXPECT_NEAR(actual.right(), expected.right(), tolerance) << "right";
    EXPECT_NEAR(actual.bottom(), expected.bottom(), tolerance) << "max y";
}

} // namespace vesk::pdf::test
