// Screenshot scenes of the PDF tools' sheets over the fixture PDF: the
// page export with its image options, JPEG chosen, the sheet making a PDF
// from images with rows, the accessibility checker with its issues, the
// security sheet with a password typed, and the signature sheet listing two
// sample identities (none read from the machine) with one selected, and
// the window under the redaction progress card.
#include "../ScreenshotScenes.h"

#include "app/AppState.h"
#include "app/DocumentTab.h"
#include "app/views/AppDelegate.h"
#include "app/views/ContentView.h"
#include "app/views/MainWindow.h"
#include "app/views/RootView.h"
#include "pdftools/RedactionRegion.h"
#include "pdftools/SecurityViewModel.h"
#include "pdftools/views/AccessibilityCheckerView.h"
#include "pdftools/views/DigitalSignatureSheet.h"
#include "pdftools/views/SecuritySheet.h"
#include "pdftools/views/ExportSheet.h"
#include "pdftools/views/ImportSheet.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QImage>
#include <QPainter>
#include <QPointer>

namespace vesk {
namespace pdftools_scenes {

QPointer<QWidget> shownSheet;

// The first PDF tab, brought to the front.
DocumentTab *frontPDFTab(AppDelegate &delegate)
{
    AppState *state = delegate.appState();
    if (!state)
        return nullptr;
    for (DocumentTab *tab : state->openTabs()) {
        if (tab->content() == TabContentKind::pdf) {
            state->selectTab(tab->id());
            return tab;
        }
    }
    return nullptr;
}

void present(QDialog *sheet)
{
    sheet->setWindowModality(Qt::WindowModal);
    sheet->show();
    shownSheet = sheet;
}

void exportSheet(AppDelegate &delegate, bool jpeg)
{
    DocumentTab *tab = frontPDFTab(delegate);
    if (!tab || !delegate.mainWindow())
        return;
    auto *sheet = new ExportSheet(tab->viewModel(), delegate.mainWindow());
    if (jpeg)
        sheet->setImageSettings({.dpi = 300, .format = PageImageFormat::jpeg, .jpegQuality = 0.7});
    present(sheet);
}

// Three small pictures in the scene's own folder.
QList<QUrl> sampleImages()
{
    const QString folder = QDir::home().filePath(QStringLiteral("Pictures/scan"));
    QDir().mkpath(folder);
    const struct
    {
        const char *name;
        QSize size;
        QColor colour;
    } samples[] = {{"cover.png", {600, 800}, QColor(52, 120, 246)},
                   {"figure-2.png", {1200, 700}, QColor(255, 149, 0)},
                   {"whiteboard.jpg", {1600, 1200}, QColor(52, 199, 89)}};
    QList<QUrl> out;
    for (const auto &s : samples) {
        QImage image(s.size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.fillRect(QRect(QPoint(0, 0), s.size).adjusted(40, 40, -40, -40), s.colour);
        p.end();
        const QString path = QDir(folder).filePath(QString::fromLatin1(s.name));
        image.save(path);
        out << QUrl::fromLocalFile(path);
    }
    return out;
}

void importSheet(AppDelegate &delegate)
{
    DocumentTab *tab = frontPDFTab(delegate);
    if (!tab || !delegate.mainWindow())
        return;
    auto *sheet = new ImportSheet(tab->viewModel(), delegate.mainWindow());
    sheet->addImages(sampleImages());
    present(sheet);
}

void checker(AppDelegate &delegate)
{
    DocumentTab *tab = frontPDFTab(delegate);
    if (!tab || !delegate.mainWindow())
        return;
    auto *sheet = new AccessibilityCheckerView(tab->viewModel(), delegate.mainWindow());
    present(sheet);
    QCoro::connect(sheet->runCheck(), sheet, [] {});
}

void securitySheet(AppDelegate &delegate)
{
    DocumentTab *tab = frontPDFTab(delegate);
    if (!tab || !delegate.mainWindow())
        return;
    auto *sheet = new SecuritySheet(tab->viewModel(), delegate.mainWindow());
    sheet->openPasswordField()->setText(QStringLiteral("correct horse"));
    sheet->confirmPasswordField()->setText(QStringLiteral("correct horse"));
    sheet->printingBox()->setChecked(false);
    present(sheet);
}

class SampleIdentities final : public IdentityStore
{
public:
    QList<SigningIdentity> signingIdentities() override
    {
        return {{QStringLiteral("Dr. Mira Okafor"), QStringLiteral("CN=University Signing CA,O=Example University"),
                 QDateTime(QDate(2028, 3, 31), QTime(12, 0), Qt::UTC)},
                {QStringLiteral("Mira Okafor (personal)"), QStringLiteral("CN=Mira Okafor"),
                 QDateTime(QDate(2027, 9, 1), QTime(12, 0), Qt::UTC)}};
    }
};

void signatureSheet(AppDelegate &delegate)
{
    DocumentTab *tab = frontPDFTab(delegate);
    if (!tab || !delegate.mainWindow())
        return;
    auto *sheet = new DigitalSignatureSheet(tab->viewModel(), std::make_shared<SampleIdentities>(), delegate.mainWindow());
    QObject::connect(sheet, &DigitalSignatureSheet::certificatesLoaded, sheet, [sheet] {
        sheet->certificateList()->setCurrentRow(0);
        sheet->reasonField()->setText(QStringLiteral("Approval"));
    });
    present(sheet);
}

// Four areas of the first page, the apply half way: the window dimmed
// under the progress card.
void redactionProgress(AppDelegate &delegate)
{
    DocumentTab *tab = frontPDFTab(delegate);
    if (!tab)
        return;
    SecurityViewModel *security = tab->viewModel()->security();
    // Regions without marks: the fixture file stays as it is.
    QList<RedactionRegion> regions;
    for (int i = 0; i < 4; ++i) {
        RedactionRegion region;
        region.bounds = QRectF(72, 640 - 40 * i, 220, 24);
        regions << region;
    }
    security->setRedactionRegions(regions);
    // The state an apply half way through has; no worker runs.
    security->setIsApplyingRedactions(true);
    security->setRedactionProgress(0.5);
    (void)delegate.showRedactionProgress(security);
}

QWidget *sheetWindow(AppDelegate &delegate)
{
    return shownSheet ? shownSheet.data() : static_cast<QWidget *>(delegate.mainWindow());
}

const ScreenshotSceneRegistration registration{{
    {.name = QStringLiteral("pdftools-export"),
     .apply = [](AppDelegate &d) { exportSheet(d, false); },
     .window = sheetWindow},
    {.name = QStringLiteral("pdftools-export-jpeg"),
     .apply = [](AppDelegate &d) { exportSheet(d, true); },
     .window = sheetWindow},
    {.name = QStringLiteral("pdftools-import"), .apply = importSheet, .window = sheetWindow},
    {.name = QStringLiteral("pdftools-accessibility"), .apply = checker, .window = sheetWindow},
    {.name = QStringLiteral("pdftools-security"), .apply = securitySheet, .window = sheetWindow},
    {.name = QStringLiteral("pdftools-signature"), .apply = signatureSheet, .window = sheetWindow},
    {.name = QStringLiteral("pdftools-redaction-progress"), .apply = redactionProgress},
}};

} // namespace pdftools_scenes
} // namespace vesk
