#pragma once

// Another program holding a database's write lock: the sqlite3 shell, a
// separate process, fed over stdin. lock() returns once the shell holds
// BEGIN IMMEDIATE; commit() lets it go. The destructor
// rolls back and ends the shell, so a failed test leaves no lock behind.

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace vesk::test {

class OtherProgramLock final
{
public:
    explicit OtherProgramLock(const QString &databasePath)
    {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        if (program.isEmpty())
            return;
        m_process.start(program, {QStringLiteral("-batch"), databasePath});
        m_started = m_process.waitForStarted(10000);
    }
    ~OtherProgramLock()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("ROLLBACK;\n.quit\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }
    OtherProgramLock(const OtherProgramLock &) = delete;
    OtherProgramLock &operator=(const OtherProgramLock &) = delete;

    [[nodiscard]] bool started() const { return m_started; }

    // Takes the write lock; true once the shell reports holding it.
    [[nodiscard]] bool lock()
    {
        // Its commit waits out a reader's moment of the lock, as the vesk
        // tool's does with its busy timeout.
        m_process.write(".timeout 10000\nBEGIN IMMEDIATE;\nSELECT 'locked';\n");
        QByteArray out;
        while (!out.contains("locked")) {
            if (!m_process.waitForReadyRead(10000))
                return false;
            out += m_process.readAllStandardOutput();
        }
        return true;
    }
    // Returns once the shell has committed.
    [[nodiscard]] bool commit()
    {
        m_process.write("COMMIT;\nSELECT 'free';\n");
        QByteArray out;
        while (!out.contains("free")) {
            if (!m_process.waitForReadyRead(10000))
                return false;
            out += m_process.readAllStandardOutput();
        }
        return true;
    }

private:
    QProcess m_process;
    bool m_started = false;
};

} // namespace vesk::test
