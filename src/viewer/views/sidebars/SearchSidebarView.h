#pragma once

// The find sidebar of a PDF tab: a find field (Return runs the find), a
// status row (progress with the running count, "No results", or the
// position "3 of 12" with the two arrow buttons), and the list of matches,
// each with its page number and a passage of the page text around it. A
// click on a match makes it current and moves the PDF there.
//
// All find state belongs to the tab's ViewerViewModel; the sidebar keeps
// only its field's text. The list follows the viewer's matches as they are
// published, appending each batch, and its rows share one height (a page
// label over three lines of passage), so a find over a long document fills
// it progressively without measuring rows and the window never waits. Passages are cut from the match's own text layer, never from the
// document, so showing them takes no document lock. Main thread.

#include <QAbstractListModel>
#include <QPointer>
#include <QWidget>

#include "platform/pdf/PDFSelection.h"

#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QStackedWidget;
class QToolButton;

namespace vesk {

class DocumentViewModel;
class ViewerViewModel;

// The viewer's matches as list rows: the page label and the passage.
class SearchResultsModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { pageLabelRole = Qt::UserRole + 1, isSelectedRole };

    explicit SearchResultsModel(ViewerViewModel *viewer, QObject *parent = nullptr);
    [[nodiscard]] int rowCount(const QModelIndex &parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    // Follows the viewer: appends a continued list, resets a new one, and
    // repaints the rows whose current state changed.
    void sync();
    // "Page <n>" when the match's first page is a page of the document;
    // empty otherwise (no page, no document, a page it no longer holds).
    [[nodiscard]] QString pageLabel(int row) const;
    [[nodiscard]] QString passage(int row) const;

private:
    QPointer<ViewerViewModel> m_viewer;
    QList<pdf::PDFSelection> m_results;
    mutable std::vector<std::optional<QString>> m_passages;
    int m_current = -1;
    int m_pageCount = 0;
};

class SearchSidebarView final : public QWidget
{
    Q_OBJECT
public:
    explicit SearchSidebarView(DocumentViewModel *model, QWidget *parent = nullptr);

    [[nodiscard]] QLineEdit *field() const { return m_field; }
    [[nodiscard]] QToolButton *clearButton() const { return m_clear; }
    [[nodiscard]] QWidget *statusRow() const { return m_statusRow; }
    [[nodiscard]] QLabel *statusLabel() const { return m_status; }
    [[nodiscard]] QToolButton *previousButton() const { return m_previous; }
    [[nodiscard]] QToolButton *nextButton() const { return m_next; }
    [[nodiscard]] QListView *resultsList() const { return m_list; }
    [[nodiscard]] SearchResultsModel *results() const { return m_results; }
    [[nodiscard]] QWidget *noMatchesView() const { return m_noMatches; }
    [[nodiscard]] bool showsResults() const;
    [[nodiscard]] bool showsNoMatches() const;

    // Return in the field: runs the find with the field's text.
    void performSearch();
    // The clear button: empties the field and the find.
    void clearField();
    // A click on match `row`.
    void selectResult(int row);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void refresh();

    QPointer<DocumentViewModel> m_model;
    QPointer<ViewerViewModel> m_viewer;
    QLineEdit *m_field;
    QToolButton *m_clear;
    QWidget *m_statusRow;
    QWidget *m_spinner;
    QLabel *m_status;
    QToolButton *m_previous;
    QToolButton *m_next;
    QStackedWidget *m_content;
    QListView *m_list;
    SearchResultsModel *m_results;
    QWidget *m_noMatches;
    int m_shownCurrent = -1;
};

} // namespace vesk
