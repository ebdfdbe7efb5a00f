/*
 * Shows a library export or restore in a dialog, first as running progress and then as a result. A
 * sheet's constructor builds the running view, and startJob hands the work to runOperation, whose
 * reports come back through applyProgress and whose outcome comes back through applyResult.
 * applyResult deletes the running view for good and puts a result view in its place, so m_running
 * being null marks the finished state. The job can outlive its sheet: it works on copies of the
 * options and the URL and reaches the sheet only through a QPointer. The helpers in backup_views
 * build the widgets and give them the object names by which they can be found.
 */
#include "backup/views/BackupProgressView.h"

#include "ui/VeskStyle.h"
#include "ui/controls/SharePicker.h"
#include "ui/controls/Symbols.h"
#include "backup/CoalescingRelay.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vesk {

namespace backup_views {

// The running and result views are fixed to this width, and the error list and the file name work
// out their own room from it. With kPadding on both sides, 420 leaves 380 for content.
constexpr int kWidth = 420;
constexpr int kPadding = 20;

QFont title3Font()
{
    return style::systemFont(15, QFont::DemiBold);
}

QFont subheadlineFont()
{
    return style::systemFont(12);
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

QColor orange()
{
    return QColor(0xFF, 0x95, 0x00);
}

QColor quaternaryFill()
{
    return style::primary(0.05);
}

// Sets both text roles, so the colour holds whichever of the two a widget draws with. The divider
// depends on WindowText, which a plain QFrame line is drawn in.
void setColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QLabel *label(const QString &text, const QFont &font, const QColor &color, QWidget *parent, const char *name = nullptr)
{
    auto *l = new QLabel(text, parent);
    // File names and error texts pass through here. Without the fixed format QLabel would guess,
    // and a text that looks like markup would be rendered instead of shown as it is.
    l->setTextFormat(Qt::PlainText);
    l->setFont(font);
    setColor(l, color);
    if (name)
        l->setObjectName(QString::fromLatin1(name));
    return l;
}

QLabel *symbol(const QString &name, const QColor &color, int size, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QStringLiteral("resultSymbol"));
    // The pixmap is made once, for the parent's pixel ratio at this moment, so the parent has to
    // be the widget the symbol will sit in.
    l->setPixmap(symbols::pixmap(name, color, size, parent->devicePixelRatioF()));
    l->setAlignment(Qt::AlignCenter);
    // A pixmap does not tell which symbol it came from; the property keeps the name readable on
    // the label.
    l->setProperty("symbolName", name);
    return l;
}

// The default button of a sheet, which Enter presses in a QDialog. Other push buttons in the same
// sheet need autoDefault off, or they take over the default role while they have the focus.
QPushButton *prominentButton(const QString &text, QWidget *parent, const char *name)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setDefault(true);
    button->setAutoDefault(true);
    QPalette palette = button->palette();
    palette.setColor(QPalette::Button, style::accent());
    palette.setColor(QPalette::ButtonText, Qt::white);
    button->setPalette(palette);
    button->setMinimumWidth(88);
    return button;
}

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setObjectName(QStringLiteral("divider"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    setColor(line, style::primary(0.12));
    return line;
}

// The header of a result: icon, title and an optional message.
QWidget *header(const QString &symbolName, const QColor &color, const QString &title,
                const std::optional<QString> &message, bool selectable, const QMargins &margins, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("resultHeader"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(margins);
    layout->setSpacing(12);
    layout->addWidget(symbol(symbolName, color, 32, box), 0, Qt::AlignHCenter);
    layout->addWidget(label(title, title3Font(), style::primaryText(), box, "resultTitle"), 0, Qt::AlignHCenter);
    // Without a message no label is made, so the layout adds no spacing for an empty line.
    // `selectable` affects the message only, never the title.
    if (message) {
        QLabel *text = label(*message, style::systemFont(12), style::secondaryText(), box, "resultMessage");
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignHCenter);
        if (selectable)
            text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        layout->addWidget(text);
    }
    return box;
}

// Rows filled with the quaternary fill inside one rounded rectangle; the
// 1-point gaps between them read as separators.
class SummaryRows final : public QWidget
{
public:
    explicit SummaryRows(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("summaryRows"));
        m_layout = new QVBoxLayout(this);
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(1);
    }
    void addRow(const QString &name, const QString &value, const QColor &valueColor)
    {
        auto *row = new QWidget(this);
        // paintEvent finds the rows by this name and only among direct children. A row that is
        // renamed or put inside another widget would lose its background.
        row->setObjectName(QStringLiteral("summaryRow"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(12, 7, 12, 7);
        line->addWidget(label(name, style::systemFont(13), style::secondaryText(), row, "rowLabel"));
        line->addStretch(1);
        line->addWidget(label(value, tabular(style::systemFont(13, QFont::Medium)), valueColor, row, "rowValue"));
        m_layout->addWidget(row);
    }

protected:
    // The container paints the fills itself because one clip has to round the corners of the whole
    // block; rows that painted their own would have square corners at the top and bottom.
    // Positions are read at paint time, so addRow has nothing to register.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 6, 6);
        painter.setClipPath(clip);
        for (QWidget *row : findChildren<QWidget *>(QStringLiteral("summaryRow"), Qt::FindDirectChildrenOnly))
            painter.fillRect(row->geometry(), quaternaryFill());
    }

private:
    QVBoxLayout *m_layout;
};

// The error lines behind a collapsed "Show error details".
QWidget *errorDetails(const QStringList &errors, int maxLines, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("errorDetails"));
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(kPadding, 8, kPadding, 0);
    layout->setSpacing(4);
    auto *toggle = new QToolButton(box);
    toggle->setObjectName(QStringLiteral("errorDetailsToggle"));
    toggle->setText(QStringLiteral("Show error details"));
    toggle->setFont(captionFont());
    toggle->setCheckable(true);
    toggle->setAutoRaise(true);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(Qt::RightArrow);
    // A disclosure, not a pressed button, when open.
    toggle->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    layout->addWidget(toggle, 0, Qt::AlignLeft);

    auto *scroll = new QScrollArea(box);
    scroll->setObjectName(QStringLiteral("errorList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar always takes its room, so the text width worked out below stays the same whether or
    // not the list is long enough to scroll.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setWidgetResizable(true);
    auto *content = new QWidget(scroll);
    auto *lines = new QVBoxLayout(content);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    // Long lists are cut so that the number of labels stays bounded. With 7 errors and a maxLines
    // of 5, five lines are shown, followed by "... and 2 more"; with exactly 5 the last line is
    // left out.
    const qsizetype shown = std::min<qsizetype>(errors.size(), maxLines);
    for (qsizetype i = 0; i < shown; ++i) {
        QLabel *line = label(errors[i], captionFont(), style::secondaryText(), content, "errorLine");
        line->setWordWrap(true);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        lines->addWidget(line);
    }
    if (errors.size() > maxLines)
        lines->addWidget(label(QStringLiteral("... and ") + QString::number(errors.size() - maxLines)
                                   + QStringLiteral(" more"),
                               captionFont(), style::tertiaryText(), content, "moreErrorsLine"));
    lines->addStretch(1);
    scroll->setWidget(content);
    // The width left for text: 420 less twice 20 is 380, less the scroll bar's own width. It has
    // to be fixed before the height is asked for, since wrapped labels grow taller as they get
    // narrower.
    const int contentWidth = kWidth - 2 * kPadding - scroll->verticalScrollBar()->sizeHint().width();
    content->setFixedWidth(contentWidth);
    // Wrapped lines: the height for this width, not the unwrapped hint.
    const int contentHeight = lines->hasHeightForWidth() ? lines->totalHeightForWidth(contentWidth)
                                                         : content->sizeHint().height();
    // A short list takes only the height it needs; from 100 on it stays at 100 and scrolls.
    scroll->setFixedHeight(std::min(100, contentHeight));
    scroll->setVisible(false);
    layout->addWidget(scroll);
    // The box is the context object, so the connection ends with it, and the captured toggle and
    // scroll area are its children. Showing the list changes the size hint of the sheet, which
    // then resizes itself (see sheetLayout).
    QObject::connect(toggle, &QToolButton::toggled, box, [toggle, scroll](bool open) {
        toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        scroll->setVisible(open);
    });
    return box;
}

// The running view both sheets share: title, phase line, and a bar with
// the file and counts, or a spinner while the phase has no count.
class RunningView final : public QWidget
{
public:
    RunningView(const QString &title, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("runningView"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
        layout->setSpacing(16);
        layout->addWidget(label(title, title3Font(), style::primaryText(), this, "sheetTitle"), 0, Qt::AlignHCenter);
        auto *lines = new QVBoxLayout;
        lines->setSpacing(8);
        m_phase = label(QString(), subheadlineFont(), style::secondaryText(), this, "phaseLabel");
        lines->addWidget(m_phase, 0, Qt::AlignHCenter);
        m_bar = new QProgressBar(this);
        m_bar->setObjectName(QStringLiteral("progressBar"));
        m_bar->setTextVisible(false);
        m_bar->setFixedHeight(6);
        // A fixed scale in place of the real total, which is a qint64 and may not fit the bar's
        // int. show() converts each count to it.
        m_bar->setRange(0, 10000);
        lines->addWidget(m_bar);
        m_detail = new QWidget(this);
        m_detail->setObjectName(QStringLiteral("detailRow"));
        auto *detail = new QHBoxLayout(m_detail);
        detail->setContentsMargins(0, 0, 0, 0);
        m_fileName = label(QString(), captionFont(), style::tertiaryText(), m_detail, "fileNameLabel");
        detail->addWidget(m_fileName);
        detail->addStretch(1);
        m_counts = label(QString(), tabular(captionFont()), style::tertiaryText(), m_detail, "countLabel");
        detail->addWidget(m_counts);
        lines->addWidget(m_detail);
        m_spinner = new QProgressBar(this);
        m_spinner->setObjectName(QStringLiteral("spinner"));
        // An empty range turns a QProgressBar into a busy indicator that moves without a value.
        m_spinner->setRange(0, 0);
        m_spinner->setTextVisible(false);
        m_spinner->setFixedSize(48, 6);
        lines->addWidget(m_spinner, 0, Qt::AlignHCenter);
        layout->addLayout(lines);
    }

    // Shows one progress report. This overload hides QWidget::show(), so a call without arguments
    // through a RunningView pointer does not compile. A total below 1 means the phase has no
    // count: bar, file name and counts give way to the spinner, and returning early also avoids
    // dividing by zero. Otherwise current is scaled and clamped, so 37 of 150 sets the bar to 2466
    // and a current above the total stays at 10000.
    void show(const QString &phase, qint64 current, qint64 total, const QString &fileName)
    {
        m_phase->setText(phase);
        const bool counted = total >= 1;
        m_bar->setVisible(counted);
        m_detail->setVisible(counted);
        m_spinner->setVisible(!counted);
        if (!counted)
            return;
        // The bar counts in ints; parts of 10,000 keep any total exact enough.
        m_bar->setValue(int(std::clamp<double>(double(current) / double(total) * 10000.0, 0, 10000)));
        // Set before the room for the file name is measured, because that measurement uses the
        // size hint of this label.
        m_counts->setText(QString::number(current) + QStringLiteral(" of ") + QString::number(total));
        m_fileName->setVisible(!fileName.isEmpty());
        // What the counts leave for the file name, with a gap of 12. Counts 90 wide leave 420 - 40
        // - 90 - 12 = 278. The floor of 40 below keeps the elision width positive when the counts
        // are very wide. The middle is cut, so the start of the name and its extension stay
        // readable, and the tooltip has the full name.
        const int room = kWidth - 2 * kPadding - m_counts->sizeHint().width() - 12;
        m_fileName->setText(QFontMetrics(m_fileName->font()).elidedText(fileName, Qt::ElideMiddle, std::max(room, 40)));
        m_fileName->setToolTip(fileName);
    }

private:
    QLabel *m_phase;
    QProgressBar *m_bar;
    QWidget *m_detail;
    QLabel *m_fileName;
    QLabel *m_counts;
    QProgressBar *m_spinner;
};

// The outer layout of a sheet. It has no margins, so that the divider can run from edge to edge;
// the views inside bring their own padding. SetFixedSize ties the dialog to its size hint, so it
// follows when the result replaces the running view or the error list opens, and the user cannot
// resize it.
QVBoxLayout *sheetLayout(QDialog *sheet)
{
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    return layout;
}

// Runs one operation of a new service for the sheet: its reports through a
// relay that keeps only the newest, the last of them before the result.
template <class Progress, class Sheet, class Start>
QCoro::Task<> runOperation(QPointer<Sheet> sheet, BackupService::Options options, Start start)
{
    // Captures the QPointer, not a plain pointer: it turns null when the sheet is destroyed, and
    // later reports are then dropped while the operation goes on.
    const auto relay = backup::CoalescingRelay<Progress>::create([sheet](const Progress &p) {
        if (sheet)
            sheet->applyProgress(p);
    });
    // Lives in the coroutine frame, as do `start` and `relay`, so it stays valid across the
    // co_await until the operation has finished. A temporary in the call below would be gone too
    // early.
    const BackupService service(std::move(options));
    auto running = start(service, [relay](const Progress &p) { relay->push(p); });
    const auto result = co_await running;
    // Has to come before applyResult. A report still waiting in the relay would otherwise reach
    // the sheet after its result and overwrite the last progress it holds.
    relay->flush();
    // Tested again, since the sheet may have been destroyed during the co_await.
    if (sheet)
        sheet->applyResult(result);
}

} // namespace backup_views

using namespace backup_views;

// --- Export sheet

BackupExportProgressView::BackupExportProgressView(QUrl destinationURL, std::function<void()> onDismiss,
                                                   BackupService::Options options, QWidget *parent)
    : ProgressSheet(*this, QStringLiteral("Export Library Backup"), std::move(onDismiss), parent)
    , m_destinationURL(std::move(destinationURL))
    , m_options(std::move(options))
{
    // The default action of the reveal button. The click handler looks it up when clicked, so it
    // can be replaced after construction, and an empty function makes the click do nothing.
    reveal = [](const QUrl &url) { (void)share::perform(share::Service::showInFileManager, {url}); };
    m_layout = sheetLayout(this);
    m_running = new RunningView(QStringLiteral("Exporting Library Backup"), this);
    m_running->setFixedWidth(kWidth);
    m_layout->addWidget(m_running);
    // Fills the new view with the initial progress, so the sheet has its phase line and final
    // layout before the job starts. It needs m_running to exist already, and it counts as an
    // update in m_progressUpdates.
    applyProgress(m_progress);
}

BackupExportProgressView::~BackupExportProgressView() = default;

// Starts the export and returns without waiting for the result. The task is discarded; the outcome
// arrives through applyResult. Options and URL are copied into the coroutine, because it may still
// run when the sheet and its members are gone.
void BackupExportProgressView::startJob()
{
    ++m_startCount;
    (void)runOperation<BackupProgress>(QPointer<BackupExportProgressView>(this), m_options,
                                       [url = m_destinationURL](const BackupService &service, auto report) {
                                           return service.exportBackup(url, std::move(report));
                                       });
}

// The values are recorded even after the result view has replaced the running view; only the
// display is skipped then.
void BackupExportProgressView::applyProgress(const BackupProgress &progress)
{
    m_progress = progress;
    ++m_progressUpdates;
    if (m_running)
        m_running->show(toRawValue(progress.phase), progress.current, progress.total, progress.currentFileName);
}

// Replaces whatever the sheet shows with the given result. It may be called again: the earlier
// result view is deleted and a new one built. m_running has to be set to null after its deletion,
// since applyProgress tests it.
void BackupExportProgressView::applyResult(const BackupResult &result)
{
    m_result = result;
    delete m_running;
    m_running = nullptr;
    delete m_resultView;

    m_resultView = new QWidget(this);
    m_resultView->setObjectName(QStringLiteral("resultView"));
    auto *layout = new QVBoxLayout(m_resultView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The outcome depends on outputURL first: without it the export failed, whatever the errors
    // say. With an archive and no errors it is complete; with an archive and 3 errors it is
    // complete with errors, and the summary gets an Errors row of 3.
    const bool clean = result.errors.isEmpty();
    const QMargins headerMargins(kPadding, 20, kPadding, 16);
    if (!result.outputURL)
        layout->addWidget(header(QStringLiteral("xmark.circle.fill"), style::systemRed(), QStringLiteral("Export Failed"),
                                 std::nullopt, false, headerMargins, m_resultView));
    else if (clean)
        layout->addWidget(header(QStringLiteral("checkmark.circle.fill"), style::systemGreen(),
                                 QStringLiteral("Export Completed"), std::nullopt, false, headerMargins, m_resultView));
    else
        layout->addWidget(header(QStringLiteral("exclamationmark.triangle.fill"), orange(),
                                 QStringLiteral("Export Completed with Errors"), std::nullopt, false, headerMargins,
                                 m_resultView));

    auto *rows = new SummaryRows(m_resultView);
    rows->addRow(QStringLiteral("Files"), QString::number(result.fileCount), style::primaryText());
    rows->addRow(QStringLiteral("Library size"), formatBackupSize(result.totalSize), style::primaryText());
    rows->addRow(QStringLiteral("Archive size"), formatBackupSize(result.archiveSize), style::primaryText());
    if (!clean)
        rows->addRow(QStringLiteral("Errors"), QString::number(result.errors.size()), style::systemRed());
    // The surrounding layout has no margins because of the divider, so the rows get their side
    // padding from a layout of their own.
    auto *rowsBox = new QHBoxLayout;
    rowsBox->setContentsMargins(kPadding, 0, kPadding, 0);
    rowsBox->addWidget(rows);
    layout->addLayout(rowsBox);

    if (!clean)
        layout->addWidget(errorDetails(result.errors, kMaxErrorLines, m_resultView));
    layout->addSpacing(16);
    layout->addWidget(divider(m_resultView));

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    // Only an export that produced an archive has something to show; after a failure Done is the
    // only button.
    if (result.outputURL) {
        auto *show = new QPushButton(QStringLiteral("Show in File Manager"), m_resultView);
        show->setObjectName(QStringLiteral("revealButton"));
        // Keeps Done the default button even while this one has the focus.
        show->setAutoDefault(false);
        // The handler runs long after this call, when the `result` reference may no longer be
        // valid, so it captures its own copy.
        const QUrl url = *result.outputURL;
        connect(show, &QPushButton::clicked, this, [this, url] {
            if (reveal)
                reveal(url);
        });
        buttons->addWidget(show);
    }
    buttons->addStretch(1);
    QPushButton *done = prominentButton(QStringLiteral("Done"), m_resultView, "doneButton");
    connect(done, &QPushButton::clicked, this, &ProgressSheet::dismiss);
    buttons->addWidget(done);
    layout->addLayout(buttons);
    m_resultView->setFixedWidth(kWidth);
    m_layout->addWidget(m_resultView);
    m_resultView->show(); // a layout shows late children only at the next event loop pass
    done->setFocus();
}

// --- Restore sheet

BackupRestoreProgressView::BackupRestoreProgressView(QUrl archiveURL, std::function<void()> onDismiss,
                                                     BackupService::Options options, QWidget *parent)
    : ProgressSheet(*this, QStringLiteral("Restore from Backup"), std::move(onDismiss), parent)
    , m_archiveURL(std::move(archiveURL))
    , m_options(std::move(options))
{
    relaunch = [] { BackupService::relaunch(); };
    m_layout = sheetLayout(this);
    m_running = new RunningView(QStringLiteral("Restoring from Backup"), this);
    m_running->setFixedWidth(kWidth);
    m_layout->addWidget(m_running);
    applyProgress(m_progress);
}

BackupRestoreProgressView::~BackupRestoreProgressView() = default;

void BackupRestoreProgressView::startJob()
{
    ++m_startCount;
    // Has to come before runOperation, which starts the restore within this same call. Its
    // counterpart restartWriters is called from applyResult when the restore fails.
    if (stopWriters)
        stopWriters();
    (void)runOperation<RestoreProgress>(QPointer<BackupRestoreProgressView>(this), m_options,
                                        [url = m_archiveURL](const BackupService &service, auto report) {
                                            return service.restoreBackup(url, std::move(report));
                                        });
}

void BackupRestoreProgressView::applyProgress(const RestoreProgress &progress)
{
    m_progress = progress;
    ++m_progressUpdates;
    if (m_running)
        m_running->show(toRawValue(progress.phase), progress.current, progress.total, progress.currentFileName);
}

// Shows the outcome of the restore and, after a failure, undoes the stopWriters call of startJob.
// As in the export sheet, a repeated call rebuilds the result view.
void BackupRestoreProgressView::applyResult(const RestoreResult &result)
{
    // Read before m_result is assigned, or it would always be false.
    const bool first = !m_result;
    m_result = result;
    // Writers are started again once, for the first result only, and only if the job was started,
    // since otherwise nothing had stopped them. After a success they stay stopped: the restored
    // library is loaded by the restart offered below.
    if (first && hasStarted() && !result.success && restartWriters)
        restartWriters();
    delete m_running;
    m_running = nullptr;
    delete m_resultView;

    m_resultView = new QWidget(this);
    m_resultView->setObjectName(QStringLiteral("resultView"));
    auto *layout = new QVBoxLayout(m_resultView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QMargins margins(kPadding, kPadding, kPadding, kPadding);
    // A success shows a fixed text and leaves result.errors out. A failure shows the first error
    // alone, selectable so that it can be copied; with an empty list the header has just its
    // title.
    if (result.success)
        layout->addWidget(header(QStringLiteral("checkmark.circle.fill"), style::systemGreen(),
                                 QStringLiteral("Restore Complete"),
                                 QStringLiteral("Vesklore needs to restart to load the restored library. Your previous "
                                                "data has been preserved in a separate folder."),
                                 false, margins, m_resultView));
    else
        layout->addWidget(header(QStringLiteral("xmark.circle.fill"), style::systemRed(), QStringLiteral("Restore Failed"),
                                 result.errors.isEmpty() ? std::nullopt : std::optional<QString>(result.errors.first()),
                                 true, margins, m_resultView));
    layout->addWidget(divider(m_resultView));
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    buttons->addStretch(1);
    QPushButton *button = result.success ? prominentButton(QStringLiteral("Restart Now"), m_resultView, "restartButton")
                                         : prominentButton(QStringLiteral("Done"), m_resultView, "doneButton");
    // After a success the only button restarts and does not call dismiss; after a failure it
    // closes the sheet. `relaunch` is looked up at the click, like `reveal` in the export sheet.
    if (result.success)
        connect(button, &QPushButton::clicked, this, [this] {
            if (relaunch)
                relaunch();
        });
    else
        connect(button, &QPushButton::clicked, this, &ProgressSheet::dismiss);
    buttons->addWidget(button);
    layout->addLayout(buttons);
    m_resultView->setFixedWidth(kWidth);
    m_layout->addWidget(m_resultView);
    m_resultView->show();
    button->setFocus();
}

} // namespace vesk
