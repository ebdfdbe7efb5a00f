// Titles of real PDFs whose own title attribute is empty or a file name,
// as the import reads them off the first page: the TeX Live documentation
// PDFs listed in tests/fixtures/pdf-titles, a sample of them with the
// title a reader sees on the rendered page, written down by hand.
#include "import/PDFTitleLine.h"

#include "platform/pdf/PDFDocument.h"
#include "platform/pdf/PDFError.h"
#include "platform/pdf/PDFPage.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace pdf_titles_test {

using namespace vesk;

struct Listed
{
    QString path; // relative to /usr/share/doc
    QString expected; // empty: not checked by hand
};

std::vector<Listed> listedPDFs()
{
    QFile file(test::sourceDir() + QStringLiteral("/tests/fixtures/pdf-titles/first-page-titles.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    std::vector<Listed> out;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        out.push_back({fields.value(0).trimmed(), fields.value(1).trimmed()});
    }
    return out;
}

// Without case, accents, spaces and punctuation: "LaTeX" and the "LATEX"
// of its logo are one title, as are "nº" and "no".
QString folded(const QString &title)
{
    QString out;
    for (const QChar c : title.normalized(QString::NormalizationForm_KD))
        if (c.isLetterOrNumber())
            out += c.toLower();
    return out;
}

// A file's name as its title: the import's last resort. A package's
// manual often shows the package's name as its title ("langsci-avm" in
// langsci-avm.pdf): that one is read off the page, not taken from the file.
bool isFileName(const QString &title, const QString &path, const pdf::PDFDocument &document)
{
    static const QRegularExpression withExtension(QStringLiteral("\\.(?:pdf|tex|dvi|ps|docx?|odt|txt)$"),
                                                  QRegularExpression::CaseInsensitiveOption);
    if (withExtension.match(title.trimmed()).hasMatch())
        return true;
    const QFileInfo file(path);
    if (title != file.completeBaseName() && title != file.fileName())
        return false;
    const std::shared_ptr<pdf::PDFPage> first = document.page(0);
    return !first || !first->string().contains(title);
}

TEST(FirstPageTitles, ReadAsTheRenderedPagesShowThem)
{
    const std::vector<Listed> listed = listedPDFs();
    ASSERT_GE(listed.size(), 200u) << "the fixture lists fewer than 200 PDFs";
    QStringList missing;
    QStringList unreadable;
    QStringList blankOrName;
    QStringList wrong;
    int present = 0;
    int sampled = 0;
    int right = 0;
    for (const Listed &entry : listed) {
        const QString path = QStringLiteral("/usr/share/doc/") + entry.path;
        if (!QFileInfo(path).isFile()) {
            missing << entry.path;
            continue;
        }
        ++present;
        std::shared_ptr<pdf::PDFDocument> document;
        try {
            document = pdf::PDFDocument::open(path, pdf::PDFOpenMode::readOnly);
        } catch (const pdf::PDFError &error) {
            unreadable << entry.path + QStringLiteral(": ") + QString::fromUtf8(error.what());
            continue;
        }
        const QFileInfo file(path);
        const QString title = importedPDFTitle(*document, file.fileName(), file.completeBaseName(), std::nullopt);
        if (title.trimmed().isEmpty() || isFileName(title, path, *document))
            blankOrName << entry.path + QStringLiteral(" -> \"") + title + QLatin1Char('"');
        if (entry.expected.isEmpty())
            continue;
        ++sampled;
        if (folded(title) == folded(entry.expected))
            ++right;
        else
            wrong << entry.path + QStringLiteral("\n    seen:  ") + entry.expected + QStringLiteral("\n    found: ")
                         + title;
    }
    // Missing files are named, never passed over in silence.
    if (!missing.isEmpty())
        std::printf("%lld listed PDFs are not on this machine:\n  %s\n", static_cast<long long>(missing.size()),
                    qPrintable(missing.join(QStringLiteral("\n  "))));
    ASSERT_GE(present, 200) << "only " << present << " of the listed PDFs are on this machine; install "
                            << "texlive-latex-base-doc and texlive-publishers-doc (scripts/install-deps)";
    EXPECT_TRUE(unreadable.isEmpty()) << qPrintable(unreadable.join(QLatin1Char('\n')));
    EXPECT_TRUE(blankOrName.isEmpty()) << "titles empty or a file name:\n" << qPrintable(blankOrName.join(QLatin1Char('\n')));
    ASSERT_GE(sampled, 50) << "fewer than 50 of the hand-checked PDFs are on this machine";
    EXPECT_GE(double(right), 0.95 * sampled)
        << right << " of " << sampled << " titles as the pages show them; the others:\n"
        << qPrintable(wrong.join(QLatin1Char('\n')));
    std::printf("%d of %d hand-checked titles right\n", right, sampled);
    if (!wrong.isEmpty())
        std::printf("%s\n", qPrintable(wrong.join(QLatin1Char('\n'))));
}

} // namespace pdf_titles_test
