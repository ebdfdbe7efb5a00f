/*
 * Shows one Zotero import as a sheet: a progress block while the run goes on, then a result block
 * in its place with counts, errors and a Done button. startJob() creates the migration service and
 * hands it to the coroutine runImport(), which feeds progress reports to applyProgress() and the
 * final result to applyResult(). m_progressBlock doubles as the state flag: once it is null the
 * result is on screen and later progress no longer reaches the widgets. The coroutine holds the
 * view through a QPointer, so the run can outlast the sheet.
 */
#include "import/zotero/views/ZoteroImportProgressView.h"

#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "library/store/LibraryStore.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vesk {

namespace {

// Both blocks are fixed to the sheet width less the padding on either side: 500 - 2 * 32 = 436
// pixels. The elision of the item title uses the same figure, so the three must change together.
constexpr int kSheetWidth = 500;
constexpr int kPadding = 32;

QColor orange()
{
    return QColor(0xFF, 0x95, 0x00);
}

QFont headlineFont()
{
    return style::systemFont(15, QFont::DemiBold);
}

QFont subheadlineFont()
{
    return style::systemFont(13);
}

QFont captionFont()
{
    return style::systemFont(11);
}

QFont tabular(QFont font)
{
    // Digits of one width, so counts do not shift as they change.
    font.setStyleHint(QFont::TypeWriter, QFont::PreferDefault);
    return font;
}

// Sets two palette roles because widgets differ in which one they draw text with; QLabel uses
// WindowText. The palette is copied, changed and set again, which leaves its other roles as they
// were.
void setColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFont(font);
    setColor(l, color);
    return l;
}

// Unlike label(), this needs a non-null parent, whose device pixel ratio is passed on for the
// pixmap. The ratio is read once, here. The name is kept as a property because a pixmap does not
// tell which symbol it shows.
QLabel *symbol(const QString &name, const QColor &color, int size, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setPixmap(symbols::pixmap(name, color, size, parent->devicePixelRatioF()));
    l->setAlignment(Qt::AlignCenter);
    l->setProperty("symbolName", name);
    return l;
}

} // namespace

ZoteroImportProgressView::ZoteroImportProgressView(QString dataDirectory, LibraryStore &store,
                                                   LibraryCoverService &coverService,
                                                   const ReferenceService &referenceService,
                                                   std::function<void()> onDismiss, QWidget *parent)
    : ProgressSheet(*this, QStringLiteral("Import from Zotero"), std::move(onDismiss), parent)
    , m_dataDirectory(std::move(dataDirectory))
    , m_store(store)
    , m_coverService(coverService)
    , m_referenceService(referenceService)
{
    setFixedWidth(kSheetWidth);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    m_layout->setSpacing(20);
    // Ties the sheet's size to the layout's size hint, so it grows and shrinks when the blocks are
    // swapped or the error list is opened. The width then comes from the content as well: a 436
    // pixel block plus two margins of 32 gives 500.
    m_layout->setSizeConstraint(QLayout::SetFixedSize);

    QLabel *icon = symbol(QStringLiteral("square.and.arrow.down.on.square"), style::secondaryText(), 36, this);
    icon->setObjectName(QStringLiteral("sheetSymbol"));
    m_layout->addWidget(icon, 0, Qt::AlignHCenter);
    QLabel *title = label(QStringLiteral("Import from Zotero"), headlineFont(), style::primaryText(), this);
    title->setObjectName(QStringLiteral("sheetTitle"));
    m_layout->addWidget(title, 0, Qt::AlignHCenter);
    buildProgressBlock();
    // Fills the new labels from the initial m_progress, so the sheet has a consistent state before
    // the first report. It has to follow buildProgressBlock(), which creates the widgets written
    // to.
    applyProgress(m_progress);
}

ZoteroImportProgressView::~ZoteroImportProgressView() = default;

void ZoteroImportProgressView::buildProgressBlock()
{
    m_progressBlock = new QWidget(this);
    m_progressBlock->setObjectName(QStringLiteral("progressBlock"));
    m_progressBlock->setFixedWidth(kSheetWidth - 2 * kPadding);
    auto *layout = new QVBoxLayout(m_progressBlock);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    m_phaseLabel = label(QString(), subheadlineFont(), style::secondaryText(), m_progressBlock);
    m_phaseLabel->setObjectName(QStringLiteral("phaseLabel"));
    layout->addWidget(m_phaseLabel, 0, Qt::AlignHCenter);
    m_bar = new QProgressBar(m_progressBlock);
    m_bar->setObjectName(QStringLiteral("progressBar"));
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(6);
    layout->addWidget(m_bar);
    m_countLabel = label(QString(), tabular(captionFont()), style::tertiaryText(), m_progressBlock);
    m_countLabel->setObjectName(QStringLiteral("countLabel"));
    layout->addWidget(m_countLabel, 0, Qt::AlignHCenter);
    m_busy = new QProgressBar(m_progressBlock);
    m_busy->setObjectName(QStringLiteral("busyIndicator"));
    // An empty range of 0 to 0 puts a QProgressBar in its busy state, with no percentage.
    // applyProgress() shows this bar in place of the counted one while there is no total.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedSize(60, 6);
    layout->addWidget(m_busy, 0, Qt::AlignHCenter);
    m_itemTitleLabel = label(QString(), captionFont(), style::tertiaryText(), m_progressBlock);
    m_itemTitleLabel->setObjectName(QStringLiteral("itemTitleLabel"));
    layout->addWidget(m_itemTitleLabel, 0, Qt::AlignHCenter);
    m_layout->addWidget(m_progressBlock);
}

// Switches between two looks on every report: with a total of at least 1, the bar and the "current
// / total" text; otherwise the busy bar. The total can therefore drop back to 0 between phases,
// and the division below never sees a zero.
void ZoteroImportProgressView::applyProgress(const ZoteroMigrationProgress &progress)
{
    m_progress = progress;
    if (!m_progressBlock)
        return; // the result is shown
    m_phaseLabel->setText(toRawValue(progress.phase));
    const bool counted = progress.total >= 1;
    m_bar->setVisible(counted);
    m_countLabel->setVisible(counted);
    m_busy->setVisible(!counted);
    if (counted) {
        // The bar works in ints; a fraction of 10,000 keeps any total exact enough.
        m_bar->setRange(0, 10000);
        // Multiplies before dividing, since current / total in integers would stay 0 until the
        // end. With 37 of 120 this gives 370000 / 120 = 3083, about 30.8 %. A current beyond the
        // total holds the bar at full, while the text still shows the numbers as reported.
        m_bar->setValue(int(std::clamp<qint64>(progress.current * 10000 / progress.total, 0, 10000)));
        m_countLabel->setText(QString::number(progress.current) + QStringLiteral(" / ") + QString::number(progress.total));
    }
    m_itemTitleLabel->setVisible(!progress.currentItemTitle.isEmpty());
    const QFontMetrics metrics(m_itemTitleLabel->font());
    // A long title loses its middle, keeping start and end readable within 436 pixels; the tooltip
    // carries it whole. The label's own font is measured, so a change of font needs no change
    // here.
    m_itemTitleLabel->setText(metrics.elidedText(progress.currentItemTitle, Qt::ElideMiddle, kSheetWidth - 2 * kPadding));
    m_itemTitleLabel->setToolTip(progress.currentItemTitle);
}

// Replaces whatever block is showing, so a second result takes the place of the first.
// deleteLater() waits for the event loop, hence the hide() before it: a hidden widget takes no
// room in the layout in the meantime.
void ZoteroImportProgressView::applyResult(const ZoteroMigrationResult &result)
{
    m_result = result;
    if (m_progressBlock) {
        m_progressBlock->hide();
        m_progressBlock->deleteLater();
        // From here applyProgress() returns early. That matters because the phase, count and title
        // labels and both bars are children of the deleted block, and their member pointers are
        // not reset.
        m_progressBlock = nullptr;
    }
    if (m_resultBlock) {
        m_resultBlock->hide();
        m_resultBlock->deleteLater();
    }
    buildResultBlock(result);
}

void ZoteroImportProgressView::buildResultBlock(const ZoteroMigrationResult &result)
{
    const int width = kSheetWidth - 2 * kPadding;
    m_resultBlock = new QWidget(this);
    m_resultBlock->setObjectName(QStringLiteral("resultBlock"));
    m_resultBlock->setFixedWidth(width);
    auto *layout = new QVBoxLayout(m_resultBlock);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    const bool clean = result.errors.isEmpty();
    QLabel *mark = clean ? symbol(QStringLiteral("checkmark.circle"), style::systemGreen(), 28, m_resultBlock)
                         : symbol(QStringLiteral("exclamationmark.triangle"), orange(), 28, m_resultBlock);
    mark->setObjectName(QStringLiteral("resultSymbol"));
    layout->addWidget(mark, 0, Qt::AlignHCenter);

    auto *rows = new QWidget(m_resultBlock);
    rows->setObjectName(QStringLiteral("countRows"));
    auto *grid = new QGridLayout(rows);
    grid->setContentsMargins(8, 0, 8, 0);
    grid->setVerticalSpacing(6);
    int row = 0;
    // Appends one name and value line to the grid and moves `row` on, so the order of the calls is
    // the order on screen. The first six rows appear even with a value of 0; the skipped and error
    // rows need at least one.
    const auto addRow = [&](const QString &name, qint64 value, const QColor &valueColor) {
        QLabel *left = label(name, style::bodyFont(), style::secondaryText(), rows);
        left->setObjectName(QStringLiteral("rowLabel"));
        QFont numberFont = tabular(style::bodyFont());
        numberFont.setWeight(QFont::Medium);
        QLabel *right = label(QString::number(value), numberFont, valueColor, rows);
        right->setObjectName(QStringLiteral("rowValue"));
        right->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(left, row, 0);
        grid->addWidget(right, row, 1);
        ++row;
    };
    addRow(QStringLiteral("Items"), result.itemCount, style::primaryText());
    addRow(QStringLiteral("PDFs copied"), result.pdfCount, style::primaryText());
    addRow(QStringLiteral("Web pages"), result.htmlCount, style::primaryText());
    addRow(QStringLiteral("Collections"), result.collectionCount, style::primaryText());
    addRow(QStringLiteral("Tags"), result.tagCount, style::primaryText());
    addRow(QStringLiteral("Notes"), result.noteCount, style::primaryText());
    if (result.skippedDuplicates >= 1)
        addRow(QStringLiteral("Skipped (already imported)"), result.skippedDuplicates, style::primaryText());
    if (!clean)
        addRow(QStringLiteral("Errors"), result.errors.size(), style::systemRed());
    layout->addWidget(rows);

    if (!clean) {
        auto *toggle = new QToolButton(m_resultBlock);
        toggle->setObjectName(QStringLiteral("errorDetailsToggle"));
        toggle->setText(QStringLiteral("Error details"));
        toggle->setFont(captionFont());
        toggle->setCheckable(true);
        toggle->setChecked(false);
        toggle->setAutoRaise(true);
        toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        toggle->setArrowType(Qt::RightArrow);
        layout->addWidget(toggle, 0, Qt::AlignLeft);

        auto *scroll = new QScrollArea(m_resultBlock);
        scroll->setObjectName(QStringLiteral("errorList"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll->setWidgetResizable(true);
        auto *content = new QWidget(scroll);
        auto *lines = new QVBoxLayout(content);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(4);
        // Creates at most kMaxErrorLines labels, so a run with very many errors does not build a
        // widget for each. The "Errors" row above still gives the full number, and with
        // kMaxErrorLines + 3 errors the last line reads "... and 3 more".
        for (qsizetype i = 0; i < std::min<qsizetype>(result.errors.size(), kMaxErrorLines); ++i) {
            QLabel *line = label(result.errors[i], captionFont(), style::secondaryText(), content);
            line->setObjectName(QStringLiteral("errorLine"));
            line->setWordWrap(true);
            // QLabel otherwise guesses the format, and a message containing something like a tag
            // would be drawn as rich text instead of literally.
            line->setTextFormat(Qt::PlainText);
            lines->addWidget(line);
        }
        if (result.errors.size() > kMaxErrorLines) {
            QLabel *more = label(QStringLiteral("... and ") + QString::number(result.errors.size() - kMaxErrorLines)
                                     + QStringLiteral(" more"),
                                 captionFont(), style::tertiaryText(), content);
            more->setObjectName(QStringLiteral("moreErrorsLine"));
            lines->addWidget(more);
        }
        lines->addStretch(1);
        scroll->setWidget(content);
        // A short list takes just the height it asks for; a longer one stops at 120 pixels and
        // scrolls, which keeps the Done button from being pushed far down.
        scroll->setFixedHeight(std::min(120, content->sizeHint().height()));
        scroll->setVisible(false);
        layout->addWidget(scroll);
        // The captured pointers need no guard: both widgets belong to the same result block, and
        // the connection ends with the toggle that emits the signal.
        connect(toggle, &QToolButton::toggled, this, [toggle, scroll](bool open) {
            toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
            scroll->setVisible(open);
        });
    }

    auto *done = new QPushButton(QStringLiteral("Done"), m_resultBlock);
    done->setObjectName(QStringLiteral("doneButton"));
    done->setDefault(true);
    done->setAutoDefault(true);
    // Prominent: filled with the accent colour.
    QPalette prominent = done->palette();
    prominent.setColor(QPalette::Button, style::accent());
    prominent.setColor(QPalette::ButtonText, Qt::white);
    done->setPalette(prominent);
    done->setMinimumWidth(88);
    connect(done, &QPushButton::clicked, this, &ProgressSheet::dismiss);
    layout->addWidget(done, 0, Qt::AlignHCenter);
    m_layout->addWidget(m_resultBlock);
    // With the focus here and autoDefault set, Return as well as Space presses Done, so the sheet
    // can be closed from the keyboard.
    done->setFocus();
}

// Starts the run and returns without waiting for its result. A negative m_busyTimeoutMs leaves the
// service's own timeout in place, while 0 is passed on as a real value.
void ZoteroImportProgressView::startJob()
{
    auto service = std::make_shared<ZoteroMigrationService>(m_store, m_coverService, m_referenceService,
                                                            m_store.database());
    if (m_busyTimeoutMs >= 0)
        service->setBusyTimeoutMs(m_busyTimeoutMs);
    // Not awaited: the task ends itself when the run returns.
    (void)runImport(QPointer<ZoteroImportProgressView>(this), std::move(service), m_dataDirectory);
}

// Takes its parameters by value because a coroutine keeps them in its frame: the service and the
// folder path stay alive until the run returns, even if the view is gone by then. References to
// members of the view would not.
QCoro::Task<> ZoteroImportProgressView::runImport(QPointer<ZoteroImportProgressView> self,
                                                  std::shared_ptr<ZoteroMigrationService> service,
                                                  QString dataDirectory)
{
    // The callback works on widgets, so it has to be called on the GUI thread. It tests `self` on
    // each report, since the sheet may be destroyed between two of them.
    QCoro::Task<ZoteroMigrationResult> running =
        service->run(dataDirectory, [self](const ZoteroMigrationProgress &progress) {
            if (self)
                self->applyProgress(progress);
        });
    const ZoteroMigrationResult result = co_await running;
    // Tested anew after the wait, as the view may have gone while the run was suspended; the
    // result is then dropped.
    if (self)
        self->applyResult(result);
}

} // namespace vesk
