/*
 * Maps the editor modes to their stored texts and back, with toRawValue as the single source of
 * those texts.
 */
#include "notes/store/NoteEditorMode.h"

namespace vesk {

QString toRawValue(NoteEditorMode mode)
{
    return mode == NoteEditorMode::preview ? QStringLiteral("preview") : QStringLiteral("edit");
}

template <>
std::optional<NoteEditorMode> fromRawValue<NoteEditorMode>(const QString &raw)
{
    // The match is exact: "Preview" or an empty text gives none, and the caller decides what that
    // means.
    for (NoteEditorMode mode : allCases<NoteEditorMode>())
        if (toRawValue(mode) == raw)
            return mode;
    return std::nullopt;
}

template <>
QList<NoteEditorMode> allCases<NoteEditorMode>()
{
    return {NoteEditorMode::edit, NoteEditorMode::preview};
}

} // namespace vesk
