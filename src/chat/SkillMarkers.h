#pragma once

// Skill markers at the start of a message: "[[skill:<name>]]", one or
// more, before the text the user typed.
//
// Stand-in: the chat interface's marker parser replaces this; it keeps
// this name. Any thread; never fails.

#include <QString>
#include <QStringList>

namespace vesk {

struct SkillMarkers
{
    QStringList names; // in order, empty names left out
    QString remainder; // trimmed
    friend bool operator==(const SkillMarkers &, const SkillMarkers &) = default;
};

// Repeatedly trims the text and, while it begins with "[[skill:" and has a
// later "]]", takes the trimmed text between them as a name (kept when not
// empty) and goes on after the "]]".
[[nodiscard]] SkillMarkers parseSkillMarkers(const QString &text);

// The marker a message sent with a skill starts with: "[[skill:<id>]]", a
// line feed and the text; the marker alone when the text is empty.
[[nodiscard]] QString withSkillMarker(const QString &skillId, const QString &text);

} // namespace vesk
