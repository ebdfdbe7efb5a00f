/*
 * Turns the views' enumerations into raw text, titles, icon names and labels, and raw text back
 * into cases, using constant tables of enum and text pairs. The raw-text tables feed three
 * conversions that one macro defines per enumeration, while the title, icon and label tables are
 * only read from case to text. Two further functions combine these conversions with the user's
 * extension lists to decide which right-panel modes appear. Nothing here keeps changing state, so
 * calls need no particular order.
 */
#include "ui/ViewEnumerations.h"

#include <QStringList>

#include <array>
#include <utility>

namespace vesk {
namespace {

// N must equal the number of pairs written in the table. Too many pairs fail to compile, but too
// few leave value-initialised entries at the end, which hold the enum's zero value and a null
// text, and casesOf would then list that case again.
template<typename E, std::size_t N>
using RawTable = std::array<std::pair<E, const char16_t *>, N>;

// Scans from the front, so the first entry for a value wins. A value without an entry gives a null
// string instead of an error.
template<typename E, std::size_t N>
QString rawOf(const RawTable<E, N> &table, E value)
{
    for (const auto &[e, raw] : table)
        if (e == value)
            return QString::fromUtf16(raw);
    return {};
}

// Compares the whole text exactly, with no trimming or case folding: "Notes" does not match
// "notes". Unknown or empty text gives nullopt, and the caller has to choose the fallback.
template<typename E, std::size_t N>
std::optional<E> caseOf(const RawTable<E, N> &table, const QString &raw)
{
    for (const auto &[e, text] : table)
        if (raw == QString::fromUtf16(text))
            return e;
    return std::nullopt;
}

// The result follows the order of the table, not of the enum. The raw tables must therefore stay
// in declaration order, which the header promises to callers.
template<typename E, std::size_t N>
QList<E> casesOf(const RawTable<E, N> &table)
{
    QList<E> out;
    out.reserve(qsizetype(N));
    for (const auto &entry : table)
        out.append(entry.first);
    return out;
}

template<typename E, std::size_t N>
QString textOf(const std::array<std::pair<E, const char16_t *>, N> &table, E value)
{
    return rawOf(table, value);
}

// Defines the three conversions the header declares for E. The last two are explicit
// specialisations, so the macro has to be used inside namespace vesk, and after the table it
// names.
#define VESK_DEFINE_VIEW_ENUM(E, table)                                                     \
    QString toRawValue(E value) { return rawOf(table, value); }                             \
    template<> std::optional<E> fromRawValue<E>(const QString &raw) { return caseOf(table, raw); } \
    template<> QList<E> allCases<E>() { return casesOf(table); }

using RPM = RightPanelMode;
// The text of quizCards here is "flashcards", unlike its case name and unlike LibraryDetailTab,
// which uses "quizCards". Parsing "quizCards" as a RightPanelMode therefore gives nullopt.
constexpr RawTable<RPM, 5> kRightPanelRaw{{{RPM::aiChat, u"aiChat"}, {RPM::notes, u"notes"},
    {RPM::metadata, u"metadata"}, {RPM::translation, u"translation"}, {RPM::quizCards, u"flashcards"}}};
constexpr RawTable<RPM, 5> kRightPanelTitle{{{RPM::aiChat, u"AI Chat"}, {RPM::notes, u"Notes"},
    {RPM::metadata, u"Metadata"}, {RPM::translation, u"Translation"}, {RPM::quizCards, u"Quiz Cards"}}};
constexpr RawTable<RPM, 5> kRightPanelIcon{{{RPM::aiChat, u"bubble.left.and.bubble.right"},
    {RPM::notes, u"note.text"}, {RPM::metadata, u"list.bullet.rectangle.portrait"},
    {RPM::translation, u"translate"}, {RPM::quizCards, u"rectangle.on.rectangle.angled"}}};

using SM = SidebarMode;
constexpr RawTable<SM, 4> kSidebarRaw{{{SM::thumbnails, u"thumbnails"}, {SM::outline, u"outline"},
    {SM::annotations, u"annotations"}, {SM::search, u"search"}}};
constexpr RawTable<SM, 4> kSidebarTitle{{{SM::thumbnails, u"Thumbnails"}, {SM::outline, u"Outline"},
    {SM::annotations, u"Annotations"}, {SM::search, u"Search"}}};
constexpr RawTable<SM, 4> kSidebarIcon{{{SM::thumbnails, u"rectangle.grid.2x2"}, {SM::outline, u"list.number"},
    {SM::annotations, u"text.bubble"}, {SM::search, u"magnifyingglass"}}};

// This enumeration and AnnotationTool have raw text only; there is no title or icon table for
// them.
constexpr RawTable<EditorMode, 3> kEditorRaw{{{EditorMode::viewer, u"viewer"},
    {EditorMode::annotate, u"annotate"}, {EditorMode::snapshot, u"snapshot"}}};

constexpr RawTable<AnnotationTool, 3> kToolRaw{{{AnnotationTool::none, u"none"},
    {AnnotationTool::highlight, u"highlight"}, {AnnotationTool::underline, u"underline"}}};

using LDT = LibraryDetailTab;
constexpr RawTable<LDT, 4> kDetailRaw{{{LDT::chat, u"chat"}, {LDT::metadata, u"metadata"},
    {LDT::notes, u"notes"}, {LDT::quizCards, u"quizCards"}}};
constexpr RawTable<LDT, 4> kDetailTitle{{{LDT::chat, u"AI Chat"}, {LDT::metadata, u"Metadata"},
    {LDT::notes, u"Notes"}, {LDT::quizCards, u"Quiz Cards"}}};
constexpr RawTable<LDT, 4> kDetailIcon{{{LDT::chat, u"bubble.left.and.text.bubble.right"},
    {LDT::metadata, u"list.bullet.rectangle.portrait"}, {LDT::notes, u"note.text"},
    {LDT::quizCards, u"rectangle.on.rectangle.angled"}}};

using MIT = MetadataInspectorTab;
constexpr RawTable<MIT, 2> kInspectorRaw{{{MIT::info, u"info"}, {MIT::reference, u"reference"}}};
constexpr RawTable<MIT, 2> kInspectorTitle{{{MIT::info, u"Info"}, {MIT::reference, u"Reference"}}};
constexpr RawTable<MIT, 2> kInspectorIcon{{{MIT::info, u"info.circle"}, {MIT::reference, u"text.book.closed"}}};

using LSM = LibrarySidebarMode;
constexpr RawTable<LSM, 2> kLibSidebarRaw{{{LSM::collections, u"collections"}, {LSM::tags, u"tags"}}};
constexpr RawTable<LSM, 2> kLibSidebarTitle{{{LSM::collections, u"Collections"}, {LSM::tags, u"Tags"}}};
constexpr RawTable<LSM, 2> kLibSidebarIcon{{{LSM::collections, u"folder"}, {LSM::tags, u"tag"}}};

// The raw text of sansSerif has a hyphen, so "sansSerif" does not parse. The font rules in
// VeskStyle.h compare the setting with exactly "serif", so that text has to stay as it is.
constexpr RawTable<FontFamily, 3> kFontRaw{{{FontFamily::system, u"system"},
    {FontFamily::serif, u"serif"}, {FontFamily::sansSerif, u"sans-serif"}}};
constexpr RawTable<FontFamily, 3> kFontLabel{{{FontFamily::system, u"System"},
    {FontFamily::serif, u"Serif"}, {FontFamily::sansSerif, u"Sans-serif"}}};

constexpr RawTable<AppearanceMode, 3> kAppearanceRaw{{{AppearanceMode::system, u"system"},
    {AppearanceMode::light, u"light"}, {AppearanceMode::dark, u"dark"}}};
constexpr RawTable<AppearanceMode, 3> kAppearanceLabel{{{AppearanceMode::system, u"System"},
    {AppearanceMode::light, u"Light"}, {AppearanceMode::dark, u"Dark"}}};

} // namespace

// Pairing an enumeration with another one's raw table does not compile, because E is deduced from
// both the table and the value. Passing a title table of the same enumeration would compile and
// change the raw text.
VESK_DEFINE_VIEW_ENUM(RightPanelMode, kRightPanelRaw)
VESK_DEFINE_VIEW_ENUM(SidebarMode, kSidebarRaw)
VESK_DEFINE_VIEW_ENUM(EditorMode, kEditorRaw)
VESK_DEFINE_VIEW_ENUM(AnnotationTool, kToolRaw)
VESK_DEFINE_VIEW_ENUM(LibraryDetailTab, kDetailRaw)
VESK_DEFINE_VIEW_ENUM(MetadataInspectorTab, kInspectorRaw)
VESK_DEFINE_VIEW_ENUM(LibrarySidebarMode, kLibSidebarRaw)
VESK_DEFINE_VIEW_ENUM(FontFamily, kFontRaw)
VESK_DEFINE_VIEW_ENUM(AppearanceMode, kAppearanceRaw)

QString title(RightPanelMode v) { return textOf(kRightPanelTitle, v); }
QString icon(RightPanelMode v) { return textOf(kRightPanelIcon, v); }
QString title(SidebarMode v) { return textOf(kSidebarTitle, v); }
QString icon(SidebarMode v) { return textOf(kSidebarIcon, v); }
QString title(LibraryDetailTab v) { return textOf(kDetailTitle, v); }
QString icon(LibraryDetailTab v) { return textOf(kDetailIcon, v); }
QString title(MetadataInspectorTab v) { return textOf(kInspectorTitle, v); }
QString icon(MetadataInspectorTab v) { return textOf(kInspectorIcon, v); }
QString title(LibrarySidebarMode v) { return textOf(kLibSidebarTitle, v); }
QString icon(LibrarySidebarMode v) { return textOf(kLibSidebarIcon, v); }
QString label(FontFamily v) { return textOf(kFontLabel, v); }
QString label(AppearanceMode v) { return textOf(kAppearanceLabel, v); }

// Both lists must hold the extension's raw text for it to be off. One that is only in disabled, or
// only in explicitlyToggled, is still on, and two empty lists leave everything on.
bool isExtensionEnabled(AppExtension extension, const QStringList &explicitlyToggled, const QStringList &disabled)
{
    const QString raw = toRawValue(extension);
    return !(explicitlyToggled.contains(raw) && disabled.contains(raw));
}

// Walks the modes in table order and drops those whose extension is off. With notes, translation
// and quizCards all toggled and disabled, the result is aiChat and metadata, so the list is never
// empty.
QList<RightPanelMode> visiblePanelModes(const QStringList &explicitlyToggled, const QStringList &disabled)
{
    QList<RightPanelMode> modes;
    for (RightPanelMode mode : allCases<RightPanelMode>()) {
        // Stays empty for a mode that no extension controls, and such a mode is kept whatever the
        // lists say. A new mode falls into the default branch and is shown unconditionally until
        // it gets a case here.
        std::optional<AppExtension> gate;
        switch (mode) {
        case RightPanelMode::notes: gate = AppExtension::notes; break;
        case RightPanelMode::translation: gate = AppExtension::translation; break;
        case RightPanelMode::quizCards: gate = AppExtension::quizCards; break;
        default: break;
        }
        if (!gate || isExtensionEnabled(*gate, explicitlyToggled, disabled))
            modes.append(mode);
    }
    return modes;
}

} // namespace vesk
