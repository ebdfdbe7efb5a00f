#pragma once

// How Markdown is shown in notes and Markdown tabs: the source editor or the
// rendered preview. The raw values are those of the setting "noteEditorMode".

#include "platform/core/RawValue.h"

namespace vesk {

enum class NoteEditorMode { edit, preview };

[[nodiscard]] QString toRawValue(NoteEditorMode mode);
template <> [[nodiscard]] std::optional<NoteEditorMode> fromRawValue<NoteEditorMode>(const QString &raw);
template <> [[nodiscard]] QList<NoteEditorMode> allCases<NoteEditorMode>();

} // namespace vesk
