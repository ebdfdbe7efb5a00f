#pragma once

// The import service over a real catalogue in a temporary HOME, with its own
// temporary folder (TMPDIR) so a test sees every temporary file an import
// leaves, and a PATH of the test's own folder of fake programs plus the
// system's; the outside programs ("monolith", "pandoc") are found only in
// that folder, when a test writes them.

#include "import/ImportService.h"

#include "../library/store/StoreTestSupport.h"

#include "citations/ReferenceService.h"
#include "library/model/LibraryItem.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace pipeline_test_support {

class PipelineFixture : public vesk::test::StoreFixture
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        m_savedTmp = qgetenv("TMPDIR");
        m_savedPath = qgetenv("PATH");
        QDir().mkpath(tmp());
        QDir().mkpath(bin());
        QDir().mkpath(inbox());
        qputenv("TMPDIR", QFile::encodeName(tmp()));
        qputenv("PATH", QFile::encodeName(bin()) + ":/usr/bin:/bin");
        references = std::make_unique<vesk::ReferenceService>(catalog->dbQueue());
        service = std::make_unique<vesk::ImportService>(store(), *references);
        // The system has a real pandoc; the tests decide whether there is one.
        service->resolveTool = [folder = bin()](const QString &name) -> std::optional<QString> {
            const QString path = folder + QLatin1Char('/') + name;
            if (QFileInfo(path).isExecutable())
                return path;
            return std::nullopt;
        };
        service->onBackgroundDone = [this](const QString &itemId) { backgroundDone << itemId; };
    }
    void TearDown() override
    {
        service.reset();
        qputenv("TMPDIR", m_savedTmp);
        qputenv("PATH", m_savedPath);
        StoreFixture::TearDown();
    }

    [[nodiscard]] QString tmp() const { return home.path() + QStringLiteral("/tmp"); }
    [[nodiscard]] QString bin() const { return home.path() + QStringLiteral("/bin"); }
    [[nodiscard]] QString inbox() const { return home.path() + QStringLiteral("/inbox"); }
    QString put(const QString &name, const QByteArray &bytes)
    {
        const QString path = inbox() + QLatin1Char('/') + name;
        vesk::test::writeFile(path, bytes);
        return path;
    }
    // A shell script in the fake programs' folder.
    void writeProgram(const QString &name, const QByteArray &script)
    {
        const QString path = bin() + QLatin1Char('/') + name;
        vesk::test::writeFile(path, "#!/bin/sh\n" + script);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Everything left in the temporary folder.
    [[nodiscard]] QStringList temporaryEntries() const
    {
        return QDir(tmp()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    [[nodiscard]] QStringList storageEntries() const
    {
        return QDir(home.dataFolder() + QStringLiteral("/storage"))
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    [[nodiscard]] qint64 itemCount() { return count(QStringLiteral("SELECT COUNT(*) FROM items")); }
    [[nodiscard]] QVariant attachmentColumn(const vesk::LibraryItem &item, const QString &column)
    {
        return scalar(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM attachments WHERE item_id = ?"),
                      {vesk::CatalogDatabase::uuidText(item.id)})
            .value_or(QVariant());
    }
    [[nodiscard]] QString storedPath(const vesk::LibraryItem &item)
    {
        const vesk::Attachment *primary = item.primaryAttachment();
        return primary && primary->filePath() ? *primary->filePath() : QString();
    }

    std::unique_ptr<vesk::ReferenceService> references;
    std::unique_ptr<vesk::ImportService> service;
    QStringList backgroundDone;

private:
    QByteArray m_savedTmp;
    QByteArray m_savedPath;
};

} // namespace pipeline_test_support
