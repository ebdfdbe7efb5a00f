#pragma once

// The page organiser of a PDF tab: the pages as the organiser lists them
// (PageModel) and the operations that change them: turning a page,
// deleting one, moving one before another. The thumbnail sidebar's menu and
// drop act through it.
//
// Each operation changes the PDF through the PDF layer, marks the document
// edited, tells the tab's views that the pages changed (pagesEdited), keeps
// the current page on the page the reader was on, and brings the catalogue
// rows of the document's annotations along: a moved page's rows take their
// new page index, page label and sort index, a deleted page's rows are
// soft-deleted. A read-only or locked document, or a change the PDF layer
// refuses, changes nothing and reports editFailed with the reason.
//
// The operations block on the PDF and the catalogue (both quick). Main
// thread only; made by the owner with the tab's model, held weakly.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>

namespace vesk::pdf {
class PDFDocument;
}

namespace vesk {

class DocumentViewModel;

struct PageModel
{
    QUuid id;          // stable while pages move
    int pageIndex = 0; // zero-based, in the PDF
    int rotation = 0;  // degrees
    QString label;
    QSizeF size;       // points
    bool hasAnnotations = false;
    bool isBookmarked = false;

    bool operator==(const PageModel &) const = default;
};

class PageOrganizeViewModel final : public QObject
{
    Q_OBJECT
public:
    static inline const QString lastPageMessage = QStringLiteral("The only page of a document cannot be deleted.");

    explicit PageOrganizeViewModel(DocumentViewModel *parent);
    [[nodiscard]] DocumentViewModel *parentModel() const { return m_parent.data(); }

    [[nodiscard]] const QList<PageModel> &pageModels() const { return m_pageModels; }
    void setPageModels(const QList<PageModel> &models);
    [[nodiscard]] const QSet<int> &selectedPages() const { return m_selectedPages; }
    void setSelectedPages(const QSet<int> &pages);

    // Builds pageModels from the tab's PDF (reads every page; blocks).
    void loadPages();

    // Turns the page by `degrees` (a multiple of 90), kept within 0-270.
    bool rotatePage(int index, int degrees);
    // Removes the page; never the last one.
    bool deletePage(int index);
    // Moves the page at `from` so that it stands just before the page now
    // at `before` (`before` == page count: to the end). A move onto itself
    // or to where it already is changes nothing and returns false.
    bool movePage(int from, int before);

signals:
    void changed();
    void editFailed(const QString &message);

private:
    [[nodiscard]] std::shared_ptr<pdf::PDFDocument> editablePDF();
    // The rows follow `newIndexOf` (old index to new, -1: removed).
    void moveRows(const std::function<int(int)> &newIndexOf);
    void finishEdit(const std::function<int(int)> &newIndexOf, int newCurrentPage);

    QPointer<DocumentViewModel> m_parent;
    QList<PageModel> m_pageModels;
    QSet<int> m_selectedPages;
};

} // namespace vesk
