#pragma once

// The small application-wide enumerations the views switch between. Each has
// text raw values, lists its cases in declaration order and is built from a
// raw value only when the text matches exactly (case-sensitive).

#include <QList>
#include <QString>

#include <optional>

#include "library/support/AppExtension.h" // AppExtension with its title, icon and description
#include "library/support/RawValue.h"

namespace vesk {

// Panel at the right of a document tab; none (an empty optional) hides it.
enum class RightPanelMode { aiChat, notes, metadata, translation, quizCards };
// Sidebar at the left of a document tab ("sidebarMode" setting).
enum class SidebarMode { thumbnails, outline, annotations, search };
// What the pointer does in the PDF view.
enum class EditorMode { viewer, annotate, snapshot };
// Markup tool a text selection applies.
enum class AnnotationTool { none, highlight, underline };
// Detail pane of the library window.
enum class LibraryDetailTab { chat, metadata, notes, quizCards };
// Tab of the library item inspector.
enum class MetadataInspectorTab { info, reference };
// Which list the library sidebar shows.
enum class LibrarySidebarMode { collections, tags };
// Family of the application's text ("globalFontFamily" setting).
enum class FontFamily { system, serif, sansSerif };
// Light, dark or follow the desktop ("appearanceMode" setting).
enum class AppearanceMode { system, light, dark };

#define VESK_DECLARE_VIEW_ENUM(E)                                       \
    [[nodiscard]] QString toRawValue(E value);                          \
    template<> [[nodiscard]] std::optional<E> fromRawValue<E>(const QString &raw); \
    template<> [[nodiscard]] QList<E> allCases<E>();

VESK_DECLARE_VIEW_ENUM(RightPanelMode)
VESK_DECLARE_VIEW_ENUM(SidebarMode)
VESK_DECLARE_VIEW_ENUM(EditorMode)
VESK_DECLARE_VIEW_ENUM(AnnotationTool)
VESK_DECLARE_VIEW_ENUM(LibraryDetailTab)
VESK_DECLARE_VIEW_ENUM(MetadataInspectorTab)
VESK_DECLARE_VIEW_ENUM(LibrarySidebarMode)
VESK_DECLARE_VIEW_ENUM(FontFamily)
VESK_DECLARE_VIEW_ENUM(AppearanceMode)

#undef VESK_DECLARE_VIEW_ENUM

// Titles, symbol names and descriptions the views show.
[[nodiscard]] QString title(RightPanelMode value);
[[nodiscard]] QString icon(RightPanelMode value);
[[nodiscard]] QString title(SidebarMode value);
[[nodiscard]] QString icon(SidebarMode value);
[[nodiscard]] QString title(LibraryDetailTab value);
[[nodiscard]] QString icon(LibraryDetailTab value);
[[nodiscard]] QString title(MetadataInspectorTab value);
[[nodiscard]] QString icon(MetadataInspectorTab value);
[[nodiscard]] QString title(LibrarySidebarMode value);
[[nodiscard]] QString icon(LibrarySidebarMode value);
[[nodiscard]] QString label(FontFamily value);
[[nodiscard]] QString label(AppearanceMode value);

// An extension is off only when the user switched it explicitly and it is
// listed as disabled; one never switched counts as on (the preferences'
// rule, over given lists).
[[nodiscard]] bool isExtensionEnabled(AppExtension extension, const QStringList &explicitlyToggled,
                                      const QStringList &disabled);

// The right-panel modes whose extension is on, in declaration order.
[[nodiscard]] QList<RightPanelMode> visiblePanelModes(const QStringList &explicitlyToggled,
                                                      const QStringList &disabled);

} // namespace vesk
