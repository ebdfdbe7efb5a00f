/*
 * Holds one checkable button and one menu item that switch a tab between snapshot and viewer mode.
 * Both go through toggleAreaSelection, which writes the mode to the model's DocumentState; the
 * state's changed signal then brings follow() round to set the button. The mode lives in that
 * state alone, so the button only mirrors it.
 */
#include "documents/views/MediaToolbar.h"

#include "ui/SymbolMap.h"
#include "ui/controls/Symbols.h"
#include "viewer/DocumentState.h"
#include "viewer/DocumentViewModel.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

namespace vesk {

MediaToolbar::MediaToolbar(DocumentViewModel *model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setObjectName(QStringLiteral("mediaToolbar"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->addStretch(1);
    m_area = new QToolButton(this);
    m_area->setObjectName(QStringLiteral("areaSelectionButton"));
    m_area->setToolTip(QStringLiteral("Area Selection"));
    m_area->setCheckable(true);
    m_area->setAutoRaise(true);
    m_area->setIconSize(QSize(15, 15));
    m_area->setFixedSize(26, 24);
    m_area->setIcon(symbols::icon(namedSymbol(u"rectangle.dashed"), palette().color(QPalette::WindowText), 15));
    // The check follows the mode; the click only asks for the switch.
    connect(m_area, &QToolButton::clicked, this, [this] {
        toggleAreaSelection(m_model);
        // Qt has already flipped the button's own check by now, so it is set again from the mode.
        // setChecked emits no clicked signal, so this can't loop.
        follow();
    });
    row->addWidget(m_area);
    if (model)
        connect(model->state(), &DocumentState::changed, this, &MediaToolbar::follow);
    follow();
}

void MediaToolbar::follow()
{
    m_area->setChecked(m_model && m_model->state()->editorMode() == EditorMode::snapshot);
    m_area->setEnabled(m_model != nullptr);
}

void MediaToolbar::toggleAreaSelection(DocumentViewModel *model)
{
    if (!model)
        return;
    DocumentState *state = model->state();
    state->setEditorMode(state->editorMode() == EditorMode::snapshot ? EditorMode::viewer : EditorMode::snapshot);
}

void MediaToolbar::addAreaSelectionItem(QMenu *menu, DocumentViewModel *model)
{
    // A separator goes in only after existing items, so an empty menu doesn't start with one.
    if (!menu->isEmpty())
        menu->addSeparator();
    QAction *area = menu->addAction(symbols::icon(namedSymbol(u"rectangle.dashed"), menu->palette().color(QPalette::WindowText)),
                                    QStringLiteral("Area Selection"));
    area->setCheckable(true);
    area->setChecked(model && model->state()->editorMode() == EditorMode::snapshot);
    area->setEnabled(model != nullptr);
    // The menu may outlive the model; the pointer then reads null and toggleAreaSelection returns
    // without doing anything.
    QPointer<DocumentViewModel> guarded = model;
    QObject::connect(area, &QAction::triggered, menu, [guarded] { toggleAreaSelection(guarded); });
}

} // namespace vesk
