#pragma once

#include <QHash>
#include <QString>

namespace vesk {

// Marks a literal as a symbol name, so the mapping test finds every use:
// write every symbol name in code through namedSymbol() with a u"" literal.
[[nodiscard]] inline QString namedSymbol(const char16_t *name) { return QString::fromUtf16(name); }

// Symbol names the views use (the names of the design's symbol set) mapped to
// the file names of the open SVG icon set shipped in the resources. The table
// lives in resources/icons/symbols.tsv: "name<TAB>icon-file" per line, "#"
// comments, and one line "*<TAB>icon-file" naming the neutral glyph for
// unknown names. Read once; main thread or any thread after first use.
class SymbolMap final
{
public:
    // The table compiled into the application.
    static const SymbolMap &shared();

    // Parses a table; malformed lines are skipped.
    [[nodiscard]] static SymbolMap parse(const QString &text);

    [[nodiscard]] bool contains(const QString &symbolName) const { return m_files.contains(symbolName); }
    // The icon file name (without ".svg") for a symbol; the neutral glyph's
    // file for an unknown one.
    [[nodiscard]] QString fileFor(const QString &symbolName) const;
    [[nodiscard]] QString neutralFile() const { return m_neutral; }
    // The resource path of the SVG for a symbol (":/lucide/<file>.svg").
    [[nodiscard]] QString resourcePathFor(const QString &symbolName) const;
    [[nodiscard]] const QHash<QString, QString> &entries() const { return m_files; }

private:
    QHash<QString, QString> m_files;
    QString m_neutral;
};

} // namespace vesk
