#pragma once

// The `vesk` program: parses the command line, opens the library that is
// already there, answers one command and exits.
//
// Opening never creates a library: no data folder, catalogue or index is
// made, migrated or seeded (CatalogDatabase::openExisting), and the index
// is only read. A catalogue of another version, or none, is exit 5; a lock
// held past the 5 s busy timeout is exit 6. Writes go through the library
// store's operations, each one transaction, so a failed command leaves
// nothing half-written; after a write the library-change notice is posted
// on the session bus ("source" "vesk-cli"), and no bus is no error.
//
// Output: plain text, or with --json {"data": ..., "meta": {"count": N}}
// on standard output (N counted before --limit), and errors as
// {"error": {"code", "message"}}; plain errors go to standard error.
// Runs on the main thread of a QCoreApplication; needs no event loop.

#include "cli/CliCommand.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

namespace vesk::cli {

class VeskProgram final
{
public:
    struct Options
    {
        // Sends the library-change notice; default: through the notice
        // poster beside this program (see HelperPrograms.h).
        std::function<void(const QVariantMap &)> postNotice;
        // The document reader "items read" runs; default the one beside
        // this program (see HelperPrograms.h).
        QString documentReader;
    };

    VeskProgram();
    explicit VeskProgram(Options options);

    // Runs the command; returns the exit code. out and err receive UTF-8.
    [[nodiscard]] int run(const QStringList &arguments, QByteArray &out, QByteArray &err);

private:
    Options m_options;
};

} // namespace vesk::cli
