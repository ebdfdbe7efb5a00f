#pragma once

// The annotation list: the PDF's annotations grouped by page ("Page 3"),
// each row with the annotation's colour, the text it marks or its note (at
// most three lines) and its kind; a click moves to the page and selects the
// annotation. A footer counts them ("12 annotations"). The summaries are
// read from the PDF on a worker each time the list appears and followed as the
// annotation model changes them: a whole new listing builds the rows again,
// an edit replaces only its page's rows (a long book's list would otherwise
// cost every edit hundreds of rows). Both are applied a turn of the event
// loop later, so a row's own click never deletes the row under it. Texts
// from the PDF are shown as plain text. Main thread.

#include "viewer/annotations/AnnotationModel.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <set>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace vesk {

class AnnotationViewModel;
class DocumentViewModel;
class SidebarEmptyState;

class AnnotationRowView final : public QWidget
{
    Q_OBJECT
public:
    explicit AnnotationRowView(const AnnotationModel &annotation, QWidget *parent = nullptr);
    [[nodiscard]] const AnnotationModel &annotation() const { return m_annotation; }
    // The preview (none: empty) and the kind, as shown.
    [[nodiscard]] QString previewShown() const;
    [[nodiscard]] QString typeShown() const;
    [[nodiscard]] bool typeIsMedium() const;

signals:
    void clicked(const vesk::AnnotationModel &annotation);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    AnnotationModel m_annotation;
    QLabel *m_preview = nullptr;
    QLabel *m_type;
};

class AnnotationListView final : public QWidget
{
    Q_OBJECT
public:
    explicit AnnotationListView(DocumentViewModel *model, QWidget *parent = nullptr);

    // As shown, top to bottom.
    [[nodiscard]] QStringList sectionTitles() const;
    [[nodiscard]] QList<AnnotationRowView *> rows() const;
    [[nodiscard]] QString footerText() const;
    [[nodiscard]] SidebarEmptyState *emptyState() const { return m_empty; }

    void selectAnnotation(const AnnotationModel &annotation);

private:
    // One page's header and rows, in the body's layout in page order.
    struct Section
    {
        QLabel *header = nullptr;
        QList<AnnotationRowView *> rows;
    };
    void scheduleUpdate();
    void applyUpdate();
    void rebuild();
    // Replaces the page's rows with the model's; adds or removes its section.
    void patchPage(int pageIndex);
    void addRows(Section &section, int layoutIndex, const QList<AnnotationModel> &models);
    void updateChrome();

    QPointer<DocumentViewModel> m_model;
    QPointer<AnnotationViewModel> m_annotations;
    QScrollArea *m_scroll;
    QWidget *m_listBody = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    std::map<int, Section> m_sections;
    SidebarEmptyState *m_empty;
    QLabel *m_footer;
    // What waits for the next turn of the event loop.
    bool m_updateQueued = false;
    bool m_rebuildDue = false;
    std::set<int> m_dirtyPages;
};

} // namespace vesk
