#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace vesk::test {

// Points HOME (and the XDG folders under it) at a fresh temporary folder for
// the lifetime of the object, and restores the previous values afterwards.
// Tests that touch the data folder or settings use one per test.
class TempHome final
{
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    [[nodiscard]] QString path() const { return m_dir.path(); }
    // The data folder the application would use under this HOME.
    [[nodiscard]] QString dataFolder() const { return m_dir.path() + QStringLiteral("/Vesklore"); }

private:
    QTemporaryDir m_dir;
    struct Saved { const char *name; QByteArray value; bool wasSet; };
    Saved m_saved[4];
};

// The source tree's root, for fixture files.
QString sourceDir();

} // namespace vesk::test
