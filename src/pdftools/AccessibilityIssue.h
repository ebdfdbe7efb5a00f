#pragma once

// The values of the accessibility check: one finding with its severity,
// and the structure-tree node types of a tagged PDF. Plain values; any
// thread.

#include "platform/core/RawValue.h"

#include <QRectF>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace vesk {

struct AccessibilityIssue
{
    // In the order of the sheet's counters; the raw values are the names.
    enum class Severity { error, warning, info };

    QUuid id = QUuid::createUuid(); // new for every issue made
    Severity severity = Severity::error;
    QString message;                 // with the 1-based page number where it concerns a page
    std::optional<int> pageIndex;    // 0-based; none for document-wide issues
    std::optional<QString> suggestion;

    bool operator==(const AccessibilityIssue &) const = default;
};

[[nodiscard]] QString toRawValue(AccessibilityIssue::Severity severity);
template<>
[[nodiscard]] std::optional<AccessibilityIssue::Severity> fromRawValue<AccessibilityIssue::Severity>(const QString &raw);
template<> [[nodiscard]] QList<AccessibilityIssue::Severity> allCases<AccessibilityIssue::Severity>();

// The standard structure types of a tagged PDF; raw values are the tags.
enum class PDFTagType {
    document,
    part,
    section,
    heading1,
    heading2,
    heading3,
    heading4,
    heading5,
    heading6,
    paragraph,
    list,
    listItem,
    table,
    tableRow,
    tableHeaderCell,
    tableDataCell,
    figure,
    formula,
    form,
    span,
    link,
    note,
    reference,
    blockQuote,
    caption,
    artifact,
};
[[nodiscard]] QString toRawValue(PDFTagType type);
template<> [[nodiscard]] std::optional<PDFTagType> fromRawValue<PDFTagType>(const QString &raw);
template<> [[nodiscard]] QList<PDFTagType> allCases<PDFTagType>();

// One element of a structure tree. Nothing reads a tree from a file yet;
// the type is the model's.
struct AccessibilityTagNode
{
    QUuid id = QUuid::createUuid();
    PDFTagType tagType = PDFTagType::document;
    std::optional<QString> alternativeText;
    std::optional<QString> actualText;
    std::optional<int> pageIndex;
    std::optional<QRectF> bounds;
    std::vector<AccessibilityTagNode> children;

    bool operator==(const AccessibilityTagNode &) const = default;
};

} // namespace vesk
