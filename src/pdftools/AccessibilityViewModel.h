#pragma once

// The accessibility check of one document tab. The tab's model makes it on
// first use (as its QObject child) and keeps it; it holds the tab back
// weakly.
//
// A check: with no PDF it does nothing. Otherwise, on the main thread,
// isChecking goes true and issues empty; the rules run on the shared pool;
// back on the main thread issues take the new list and isChecking goes
// false. Each check takes a new generation number, and only the latest
// one publishes: a check overtaken by a newer one ends without touching
// issues or isChecking, so the list always belongs to the last check
// started. Main thread.

#include "pdftools/AccessibilityIssue.h"
#include "pdftools/DocumentToolHost.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

namespace vesk {

namespace pdf {
class PDFDocument;
}

class AccessibilityViewModel final : public QObject
{
    Q_OBJECT
public:
    explicit AccessibilityViewModel(DocumentToolHost *parent);

    // The tab; none once it has gone.
    [[nodiscard]] DocumentToolHost *parentModel() const { return m_parent.data(); }
    // The tab's PDF; none without a tab or a PDF.
    [[nodiscard]] std::shared_ptr<pdf::PDFDocument> pdfDocument() const;

    [[nodiscard]] const std::vector<AccessibilityTagNode> &tagTree() const { return m_tagTree; }
    void setTagTree(std::vector<AccessibilityTagNode> tree);
    [[nodiscard]] const std::vector<AccessibilityIssue> &issues() const { return m_issues; }
    [[nodiscard]] bool isChecking() const { return m_isChecking; }
    [[nodiscard]] const std::optional<AccessibilityTagNode> &selectedNode() const { return m_selectedNode; }
    void setSelectedNode(std::optional<AccessibilityTagNode> node);

    // Runs one check; afterwards issues() holds its result (unless a newer
    // check was started meanwhile). Never throws.
    [[nodiscard]] QCoro::Task<void> runCheck();

signals:
    void changed();

private:
    void setIssues(std::vector<AccessibilityIssue> issues);
    void setIsChecking(bool checking);

    QPointer<DocumentToolHost> m_parent;
    std::vector<AccessibilityTagNode> m_tagTree;
    std::vector<AccessibilityIssue> m_issues;
    bool m_isChecking = false;
    std::optional<AccessibilityTagNode> m_selectedNode;
    quint64 m_generation = 0;
};

} // namespace vesk
