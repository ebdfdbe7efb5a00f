#pragma once

// The bar above a media tab's page (its embed page, card or live page):
// "Area Selection" (rectangle.dashed), checked while the tab is in
// snapshot mode; a click switches the mode as the web page's context menu
// item does. A player page often keeps right clicks to itself, so the
// capture is reachable here too. Main thread.

#include <QPointer>
#include <QWidget>

class QMenu;
class QToolButton;

namespace vesk {

class DocumentViewModel;

class MediaToolbar final : public QWidget
{
    Q_OBJECT
public:
    explicit MediaToolbar(DocumentViewModel *model, QWidget *parent = nullptr);

    [[nodiscard]] QToolButton *areaSelectionButton() const { return m_area; }

    // Snapshot mode on or off for the tab.
    static void toggleAreaSelection(DocumentViewModel *model);
    // Adds the checkable "Area Selection" item to `menu`, after a separator.
    static void addAreaSelectionItem(QMenu *menu, DocumentViewModel *model);

private:
    void follow();

    QPointer<DocumentViewModel> m_model;
    QToolButton *m_area;
};

} // namespace vesk
