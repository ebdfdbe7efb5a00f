/*
 * Runs the check on a worker thread and publishes its result through setters that emit changed()
 * only when a value really differs.
 */
#include "pdftools/AccessibilityViewModel.h"

#include "pdftools/AccessibilityCheck.h"
#include "platform/core/WorkerPool.h"
#include "platform/pdf/PDFDocument.h"

#include <QCoro/QCoroFuture>

#include <QtConcurrent/QtConcurrentRun>

namespace vesk {

AccessibilityViewModel::AccessibilityViewModel(DocumentToolHost *parent) : QObject(parent), m_parent(parent) {}

std::shared_ptr<pdf::PDFDocument> AccessibilityViewModel::pdfDocument() const
{
    return m_parent ? m_parent->toolPDFDocument() : nullptr;
}

void AccessibilityViewModel::setTagTree(std::vector<AccessibilityTagNode> tree)
{
    if (m_tagTree == tree)
        return;
    m_tagTree = std::move(tree);
    emit changed();
}

void AccessibilityViewModel::setSelectedNode(std::optional<AccessibilityTagNode> node)
{
    if (m_selectedNode == node)
        return;
    m_selectedNode = std::move(node);
    emit changed();
}

void AccessibilityViewModel::setIssues(std::vector<AccessibilityIssue> issues)
{
    // Every issue has its own id, so a repeated check with the same findings still signals; in
    // practice only setting empty over empty is silent.
    if (m_issues == issues)
        return;
    m_issues = std::move(issues);
    emit changed();
}

void AccessibilityViewModel::setIsChecking(bool checking)
{
    if (m_isChecking == checking)
        return;
    m_isChecking = checking;
    emit changed();
}

QCoro::Task<void> AccessibilityViewModel::runCheck()
{
    std::shared_ptr<pdf::PDFDocument> document = pdfDocument();
    if (!document)
        co_return;
    // Taken after the PDF test, so a call without a PDF leaves a running check valid.
    const quint64 generation = ++m_generation;
    setIsChecking(true);
    setIssues({});
    QPointer<AccessibilityViewModel> self(this);
    // The lambda holds its own shared pointer, which keeps the PDF alive if the tab closes
    // meanwhile.
    QFuture<std::vector<AccessibilityIssue>> pass =
        QtConcurrent::run(workerPool(), [document] { return checkAccessibility(*document); });
    std::vector<AccessibilityIssue> found = co_await pass;
    // The pointer is tested first, because m_generation can't be read once the object is gone. If
    // check 2 starts while check 1 runs, check 1 sees 1 against 2 and leaves.
    if (!self || generation != m_generation)
        co_return;
    setIssues(std::move(found));
    setIsChecking(false);
}

} // namespace vesk
