#pragma once

// The entries of a menu that assigns one select property's options to one
// item: the options as a tree of their "/" paths (TagNode::buildTree), a
// level with deeper levels a submenu ("circle.fill", tinted with its
// option's colour or the first below it) whose own option comes first above
// a separator; each option an entry with "checkmark.circle.fill" when the
// item holds it, else "circle.fill", in its colour. Choosing an entry
// removes a held option (removeItemSelectValue) and assigns any other
// (setItemSelectValue) through the store. The host supplies the menu.
//
// Entries carry the properties "assigned" (bool) and "tintHex" (the colour's
// hex text), submenus "tintHex" on their menu action.
//
// Submenus are filled when they are about to open, so a property with
// thousands of options costs one level at a time. The item is a copy taken
// when the menu is filled; the assigned set is computed afresh each time.
// Only the option tree of the last option list is kept, and used again
// while a menu is filled from an equal list (main thread).
//
// Main thread.

#include "browser/ItemInspector.h"
#include "library/model/LibraryItem.h"
#include "library/model/PropertyDefinition.h"

#include <QPointer>

class QMenu;

namespace vesk {

class LibraryStore;

class PropertyOptionAssignmentMenuItems final
{
public:
    // Appends the entries of the option tree to `menu`.
    static void fill(QMenu *menu, const LibraryItem &item, const PropertyDefinition &property, LibraryStore *store,
                     PropertyOptionAssignmentMenuMode mode = PropertyOptionAssignmentMenuMode::toggleAssigned);
};

} // namespace vesk
