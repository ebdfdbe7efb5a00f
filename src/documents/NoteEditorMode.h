#pragma once

// How Markdown is shown: the source editor or the rendered preview. The raw
// values are those of the setting "noteEditorMode", shared by every
// Markdown tab and the note editor.

#include "library/support/RawValue.h"

#include <QString>

namespace vesk {

enum class NoteEditorMode { edit, preview };

[[nodiscard]] inline QString toRawValue(NoteEditorMode mode)
{
    return mode == NoteEditorMode::preview ? QStringLiteral("preview") : QStringLiteral("edit");
}

template<> [[nodiscard]] inline std::optional<NoteEditorMode> fromRawValue<NoteEditorMode>(const QString &raw)
{
    if (raw == QLatin1String("edit"))
        return NoteEditorMode::edit;
    if (raw == QLatin1String("preview"))
        return NoteEditorMode::preview;
    return std::nullopt;
}

template<> [[nodiscard]] inline QList<NoteEditorMode> allCases<NoteEditorMode>()
{
    return {NoteEditorMode::edit, NoteEditorMode::preview};
}

} // namespace vesk
