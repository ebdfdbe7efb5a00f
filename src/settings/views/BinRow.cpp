/*
 * Shows whether one program is present and lets the user install it, with all slow work done on
 * the worker pool and all widget changes made back in the row. check and install copy what they
 * need into a worker, store its outcome in the members and call refresh, which derives every
 * visible part from those members. An install refused for want of a checksum goes to
 * confirmUncheckedDownload, which can start install once more with the refusal lifted. The helpers
 * for layout, font and background stand outside the class so that another kind of row can share
 * them.
 */
#include "settings/views/BinRow.h"

#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "settings/views/SettingsForm.h"
#include "platform/core/FutureWatch.h"
#include "platform/core/WorkerPool.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace vesk {

namespace {

// What the check hands back from the worker. Without a path the version is empty too, since it is
// asked only of a program that was found.
struct CheckOutcome
{
    std::optional<QString> path;
    std::optional<QString> version;
};

QFont monospaced(int size)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(size);
    return font;
}

} // namespace

QFont requirementFont(int pixels, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// Installs the layout on the widget, so the widget must not have one yet. The lines column is
// returned without being added to the row: the caller fills it, adds it, and then appends its own
// controls to the right.
RequirementRowParts makeRequirementRow(QWidget *widget, const QString &name)
{
    RequirementRowParts parts;
    parts.row = new QHBoxLayout(widget);
    parts.row->setContentsMargins(8, 8, 8, 8);
    parts.row->setSpacing(8);
    parts.status = new QLabel(widget);
    parts.status->setFixedSize(16, 16);
    parts.row->addWidget(parts.status);
    parts.lines = new QVBoxLayout;
    parts.lines->setSpacing(1);
    parts.nameLine = new QHBoxLayout;
    parts.nameLine->setSpacing(4);
    auto *label = new QLabel(name, widget);
    // The name is data, so plain text keeps any markup in it from being interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setFont(requirementFont(12, QFont::Medium));
    parts.nameLine->addWidget(label);
    parts.lines->addLayout(parts.nameLine);
    return parts;
}

// Opens a painter on the row itself, so it may be called only from that row's paintEvent.
void paintRequirementBackground(QWidget *row)
{
    QPainter painter(row);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(row->rect()), 6, 6);
    painter.fillPath(shape, style::primary(0.05));
}

BinRow::BinRow(agent::BinRequirement bin, qint64 refreshToken, ToolResolver::InstallOptions options,
               QWidget *parent)
    : QWidget(parent), m_bin(std::move(bin)), m_refreshToken(refreshToken), m_options(options)
{
    setObjectName(QStringLiteral("binRow"));
    const RequirementRowParts parts = makeRequirementRow(this, m_bin.name);
    QHBoxLayout *row = parts.row;
    QVBoxLayout *lines = parts.lines;
    QHBoxLayout *nameLine = parts.nameLine;
    m_status = parts.status;
    m_versionLabel = new QLabel(this);
    m_versionLabel->setTextFormat(Qt::PlainText);
    m_versionLabel->setFont(monospaced(10));
    settings_form::setTextColour(m_versionLabel, style::tertiaryText());
    nameLine->addWidget(m_versionLabel);
    nameLine->addStretch(1);
    if (m_bin.description) {
        auto *description = new QLabel(*m_bin.description, this);
        description->setTextFormat(Qt::PlainText);
        description->setWordWrap(true);
        description->setFont(requirementFont(10));
        settings_form::setTextColour(description, style::secondaryText());
        lines->addWidget(description);
    }
    m_pathLabel = new QLabel(this);
    m_pathLabel->setTextFormat(Qt::PlainText);
    m_pathLabel->setFont(monospaced(9));
    m_pathLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    settings_form::setTextColour(m_pathLabel, style::tertiaryText());
    lines->addWidget(m_pathLabel);
    m_errorLabel = new QLabel(this);
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setFont(requirementFont(10));
    settings_form::setTextColour(m_errorLabel, style::systemRed());
    lines->addWidget(m_errorLabel);
    row->addLayout(lines, 1);
    m_progress = new QProgressBar(this);
    // A range of 0 to 0 makes the bar a busy indicator, as the install reports no progress.
    m_progress->setRange(0, 0);
    m_progress->setFixedSize(40, 8);
    m_progress->setTextVisible(false);
    row->addWidget(m_progress);
    m_installButton = new QPushButton(tr("Install"), this);
    m_installButton->setObjectName(QStringLiteral("binInstallButton"));
    m_installButton->setFont(requirementFont(11));
    connect(m_installButton, &QPushButton::clicked, this, &BinRow::install);
    row->addWidget(m_installButton);
    refresh();
    check();
}

// The token is only compared for equality, so an unchanged value costs nothing and any different
// one, higher or lower, starts a check.
void BinRow::setRefreshToken(qint64 token)
{
    if (token == m_refreshToken)
        return;
    m_refreshToken = token;
    check();
}

// May be called while an earlier check is still running. m_path and m_version keep their old
// values until the answer comes, but refresh hides them as long as m_checking is true.
void BinRow::check()
{
    const quint64 generation = ++m_checkGeneration;
    m_checking = true;
    refresh();
    // The requirement is copied into the lambda, so the worker touches neither the row nor its
    // members.
    whenFinished(QtConcurrent::run(workerPool(), [bin = m_bin] {
        CheckOutcome outcome;
        outcome.path = ToolResolver::findBinary(bin);
        if (outcome.path) {
            QStringList arguments;
            for (const QString &argument : bin.versionArgs.value_or(std::vector<QString>{}))
                arguments << argument;
            outcome.version = ToolResolver::versionOutput(*outcome.path, arguments);
        }
        return outcome;
    }), this, [this, generation](const CheckOutcome &outcome) {
        // Only the newest check may answer. If check 1 is still running when check 2 starts, the
        // outcome of 1 finds 1 != 2 and is dropped, and the row goes on showing "checking" until 2
        // answers.
        if (generation != m_checkGeneration)
            return;
        m_checking = false;
        m_path = outcome.path;
        m_version = outcome.path ? outcome.version : std::nullopt;
        refresh();
        emit checked();
    });
}

// Runs one install at a time and turns exceptions into an Outcome inside the worker. Success does
// not start a new check here: the row emits installed, and a new token through setRefreshToken
// makes it look again.
void BinRow::install()
{
    if (m_installing)
        return;
    m_installing = true;
    m_installError.reset();
    refresh();
    struct Outcome
    {
        std::optional<QString> error;
        bool unchecked = false; // refused for want of a pinned checksum
    };
    whenFinished(QtConcurrent::run(workerPool(), [bin = m_bin, options = m_options]() -> Outcome {
        try {
            ToolResolver::install(bin, options);
            return {};
        } catch (const ToolResolver::InstallError &error) {
            // Handlers are tried in order, so this one stands first: it alone reads the kind that
            // tells a missing checksum from other failures. The handlers below leave unchecked at
            // false.
            return {error.userMessage(), error.kind() == ToolResolver::InstallError::Kind::uncheckedDownload};
        } catch (const VeskError &error) {
            return {error.userMessage()};
        } catch (const std::exception &error) {
            return {QString::fromUtf8(error.what())};
        }
    }), this, [this](const Outcome &outcome) {
        m_installing = false;
        // A missing checksum is put to the user as a question, so it is not stored as an error and
        // shows no red line.
        if (outcome.unchecked) {
            confirmUncheckedDownload();
            return;
        }
        m_installError = outcome.error;
        refresh();
        if (!outcome.error)
            emit installed();
    });
}

// Returns at once; the answer arrives through finished. The text is filled by one arg call with
// both values, which replaces in a single pass, so a "%2" inside the program's name would stay as
// it is.
void BinRow::confirmUncheckedDownload()
{
    const QString address = m_bin.install && m_bin.install->url ? *m_bin.install->url : QString();
    auto *box = new QMessageBox(QMessageBox::Warning, tr("Install Without a Checksum?"),
                                tr("\"%1\" would be downloaded from %2 without a pinned checksum, so nothing shows "
                                   "that the file is the program its skill names.")
                                    .arg(m_bin.name, address),
                                QMessageBox::NoButton, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(QStringLiteral("uncheckedDownloadConfirmation"));
    QPushButton *install = box->addButton(tr("Install Anyway"), QMessageBox::AcceptRole);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Cancel);
    connect(box, &QMessageBox::finished, this, [this, box, install] {
        // Closing the box in any way other than "Install Anyway" counts as a no.
        if (box->clickedButton() != install) {
            refresh();
            return;
        }
        m_options.allowUncheckedDownload = true; // this row's program, this address
        // The class name is needed because the captured button is also called install and hides
        // the method. install copies m_options into its worker before it returns, so resetting the
        // flag on the next line does not affect the running job, and a later click asks again.
        BinRow::install();
        m_options.allowUncheckedDownload = false;
    });
    box->open();
    refresh();
}

// Exactly one of checking, found and missing holds, and it picks the symbol. A program that is
// found but gave no version shows its path and hides the version label.
void BinRow::refresh()
{
    const bool found = !m_checking && m_path.has_value();
    const bool missing = !m_checking && !m_path.has_value();
    if (m_checking)
        m_status->setPixmap(symbols::pixmap(namedSymbol(u"circle"), style::tertiaryText(), 14, devicePixelRatioF()));
    else if (found)
        m_status->setPixmap(
            symbols::pixmap(namedSymbol(u"checkmark.circle.fill"), style::systemGreen(), 14, devicePixelRatioF()));
    else
        m_status->setPixmap(symbols::pixmap(namedSymbol(u"xmark.circle"), QColor(0xff, 0x95, 0x00), 14, devicePixelRatioF()));
    m_status->setToolTip(m_checking ? tr("checking") : QString());
    m_versionLabel->setText(m_checking ? tr("checking") : (found && m_version ? *m_version : QString()));
    m_versionLabel->setVisible(m_checking || (found && m_version));
    m_pathLabel->setText(found ? *m_path : QString());
    m_pathLabel->setVisible(found);
    m_errorLabel->setText(m_installError.value_or(QString()));
    m_errorLabel->setVisible(m_installError.has_value());
    // The button and the bar exclude each other, and both need a missing program with install
    // instructions. During a check missing is false, so neither is shown.
    const bool offerInstall = missing && m_bin.install.has_value();
    m_installButton->setVisible(offerInstall && !m_installing);
    m_progress->setVisible(offerInstall && m_installing);
}

void BinRow::paintEvent(QPaintEvent *) { paintRequirementBackground(this); }

} // namespace vesk
