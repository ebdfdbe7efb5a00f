/*
 * Lists the certificates of an identity store and, when one is chosen and confirmed, records the
 * reason in the subject attribute of the tab's PDF. The constructor builds three stacked bodies
 * (loading, empty, form) and queues loadCertificates(), which reads the store on a worker and
 * leaves the display to refresh(). A click in the list sets m_selected, which enables the button
 * that leads to sign(). A failure to write shows in the error label and keeps the sheet open;
 * otherwise the sheet is accepted. Apart from the store read, everything runs on the sheet's own
 * thread.
 */
#include "pdftools/views/DigitalSignatureSheet.h"

#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "pdftools/views/ToolSheetStyle.h"
#include "platform/core/Error.h"
#include "platform/core/WorkerPool.h"
#include "platform/pdf/PDFDocument.h"
#include "viewer/DocumentViewModel.h"

#include <QCoro/QCoroFuture>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace vesk {

namespace {

// The alignment centres the symbol inside its label, which matters where a layout gives the label
// more room than the symbol needs.
QLabel *centredSymbol(const QString &name, const QColor &color, int size, QWidget *parent)
{
    QLabel *l = tool_style::symbolLabel(name, color, size, parent);
    l->setAlignment(Qt::AlignCenter);
    return l;
}

// One row: the key symbol and three lines.
QWidget *certificateRow(const DigitalSignatureSheet::CertificateInfo &info, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(6, 4, 6, 4);
    line->addWidget(centredSymbol(namedSymbol(u"person.badge.key.fill"), style::accent(), 16, row), 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(1);
    // Colours come from the row's palette, so the lines follow the palette of the list the row
    // sits in.
    const QColor secondary = row->palette().color(QPalette::PlaceholderText);
    column->addWidget(tool_style::label(info.name, tool_style::caption(QFont::Medium), row->palette().color(QPalette::WindowText), row));
    column->addWidget(tool_style::label(QStringLiteral("Issued by: ") + info.issuer, tool_style::caption2(), secondary, row));
    column->addWidget(tool_style::label(DigitalSignatureSheet::expiryText(info.expirationDate), tool_style::caption2(), secondary, row));
    line->addLayout(column, 1);
    return row;
}

QLabel *fieldTitle(const QString &text, QWidget *parent)
{
    return tool_style::label(text, tool_style::caption(QFont::Medium), parent->palette().color(QPalette::WindowText), parent);
}

} // namespace

DigitalSignatureSheet::DigitalSignatureSheet(DocumentViewModel *viewModel, std::shared_ptr<IdentityStore> store,
                                             QWidget *parent)
    : QDialog(parent), m_viewModel(viewModel), m_store(store ? std::move(store) : installedIdentityStore())
{
    setWindowTitle(QStringLiteral("Digital Signature"));
    setFixedSize(480, 500);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    auto *title = tool_style::label(QStringLiteral("Digital Signature"), tool_style::title3(), palette().color(QPalette::WindowText), this);
    title->setAlignment(Qt::AlignHCenter);
    layout->addWidget(title);
    // Said before anything is chosen, so no one takes the result for a
    // signature another reader could verify.
    auto *note = tool_style::label(kSigningNoteText, tool_style::caption(), palette().color(QPalette::PlaceholderText), this);
    note->setObjectName(QStringLiteral("signingNote"));
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignHCenter);
    layout->addWidget(note);

    // Body order matters: loading is 0, empty 1 and the form 2, and refresh() and shownBody() work
    // with these numbers.
    m_body = new QStackedWidget(this);
    // Loading.
    auto *loading = new QWidget(m_body);
    auto *loadingColumn = new QVBoxLayout(loading);
    auto *spinner = new QProgressBar(loading);
    // An empty range makes the progress bar a busy indicator, as the number of certificates is not
    // known beforehand.
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(160);
    loadingColumn->addStretch(1);
    loadingColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    loadingColumn->addWidget(tool_style::label(QStringLiteral("Loading certificates..."), tool_style::body(), palette().color(QPalette::WindowText), loading), 0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    m_body->addWidget(loading);
    // Empty.
    auto *empty = new QWidget(m_body);
    auto *emptyColumn = new QVBoxLayout(empty);
    emptyColumn->setSpacing(12);
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    emptyColumn->addStretch(1);
    emptyColumn->addWidget(centredSymbol(namedSymbol(u"lock.shield"), secondary, 40, empty), 0, Qt::AlignHCenter);
    emptyColumn->addWidget(tool_style::label(QStringLiteral("No Signing Certificates Found"), tool_style::headline(), palette().color(QPalette::WindowText), empty), 0, Qt::AlignHCenter);
    auto *hint = tool_style::label(
        QStringLiteral("Install a digital certificate in your certificate database (~/.pki/nssdb) to enable digital signing."),
        tool_style::caption(), secondary, empty, true);
    hint->setAlignment(Qt::AlignHCenter);
    emptyColumn->addWidget(hint);
    emptyColumn->addStretch(1);
    m_body->addWidget(empty);
    // The form.
    auto *form = new QWidget(m_body);
    auto *formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(8);
    formColumn->addWidget(fieldTitle(QStringLiteral("Select Certificate:"), form));
    m_list = new QListWidget(form);
    m_list->setFixedHeight(150);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setAlternatingRowColors(false);
    // A light accent behind the selected row keeps its labels and symbol,
    // drawn in the text and accent colours, readable in both appearances.
    m_list->setStyleSheet(QStringLiteral("QListWidget::item:selected { background: rgba(0, 122, 255, 60); }"));
    formColumn->addWidget(m_list);
    auto *divider = new QFrame(form);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    formColumn->addWidget(divider);
    formColumn->addWidget(fieldTitle(QStringLiteral("Reason for signing:"), form));
    m_reason = new QLineEdit(form);
    m_reason->setPlaceholderText(QStringLiteral("e.g., Approval"));
    formColumn->addWidget(m_reason);
    formColumn->addSpacing(4);
    formColumn->addWidget(fieldTitle(QStringLiteral("Location:"), form));
    m_location = new QLineEdit(form);
    m_location->setPlaceholderText(QStringLiteral("e.g., Office"));
    formColumn->addWidget(m_location);
    formColumn->addStretch(1);
    m_body->addWidget(form);
    layout->addWidget(m_body, 1);

    m_error = tool_style::label(QString(), tool_style::caption(), tool_style::red(), this, true);
    // A hidden label takes no room in the layout, so the form gives up space only once there is an
    // error to show.
    m_error->hide();
    layout->addWidget(m_error);
    auto *bottom = new QFrame(this);
    bottom->setFrameShape(QFrame::HLine);
    bottom->setFrameShadow(QFrame::Sunken);
    layout->addWidget(bottom);
    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_sign = new QPushButton(QStringLiteral("Sign Document"), this);
    m_sign->setDefault(true);
    // Stays off until a certificate is picked; the currentRowChanged handler below turns it on.
    m_sign->setEnabled(false);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_sign);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_sign, &QPushButton::clicked, this, &DigitalSignatureSheet::sign);
    // A row of -1, which the list reports when nothing is current, leaves the last choice in
    // place. Once a certificate has been chosen the button therefore stays enabled.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < m_certificates.size())
            m_selected = m_certificates.at(row);
        m_sign->setEnabled(m_selected.has_value());
    });
    // Starts from the event loop, after the constructor has returned, so a caller can connect to
    // certificatesLoaded() first. With the sheet as context the call is dropped if the sheet goes
    // before then. The task can be discarded because a QCoro task starts at once and runs on
    // without its handle.
    QTimer::singleShot(0, this, [this] { (void)loadCertificates(); });
}

int DigitalSignatureSheet::shownBody() const { return m_body->currentIndex(); }

QString DigitalSignatureSheet::expiryText(const std::optional<QDateTime> &date)
{
    if (!date)
        return QStringLiteral("Expires: unknown");
    // The day is taken in local time, so it can differ from the stored one: 2030-01-01 02:00 UTC
    // reads "Expires: Dec 31, 2029" five hours west of UTC. The pattern is fixed; the month name
    // follows the default locale.
    return QStringLiteral("Expires: ") + QLocale().toString(date->toLocalTime().date(), QStringLiteral("MMM d, yyyy"));
}

QCoro::Task<void> DigitalSignatureSheet::loadCertificates()
{
    // Set before refresh(), which shows the loading body as long as this holds.
    m_isLoading = true;
    refresh();
    QPointer<DigitalSignatureSheet> self(this);
    // The worker gets its own share of the store, so the store outlives the sheet if that is
    // closed during the read. The lambda must not touch the sheet itself.
    std::shared_ptr<IdentityStore> store = m_store;
    QFuture<QList<SigningIdentity>> reading = QtConcurrent::run(workerPool(), [store] {
        return store ? store->signingIdentities() : QList<SigningIdentity>{};
    });
    // The sheet stays responsive during the read; the code below resumes on the thread that
    // awaited, where widgets may be used.
    const QList<SigningIdentity> identities = co_await reading;
    // The sheet may have been deleted meanwhile; from here on the code uses its members.
    if (!self)
        co_return;
    QList<CertificateInfo> listed;
    // Empty names and issuers get a placeholder text, so no row shows a blank line. Each entry
    // receives a new id on every load, which means the ids are not stable from one load to the
    // next.
    for (const SigningIdentity &identity : identities)
        listed.append({QUuid::createUuid(), identity.name.isEmpty() ? QStringLiteral("Unknown") : identity.name,
                       identity.issuer.isEmpty() ? QStringLiteral("Unknown Issuer") : identity.issuer,
                       identity.expirationDate});
    // The list is replaced before the loading flag falls, so refresh() chooses between the empty
    // body and the form by the new certificates.
    m_certificates = listed;
    m_isLoading = false;
    refresh();
    emit certificatesLoaded();
}

void DigitalSignatureSheet::refresh()
{
    // While loading the answer is 0 whatever the list holds; after that no certificates give 1 and
    // one or more give 2.
    m_body->setCurrentIndex(m_isLoading ? 0 : m_certificates.isEmpty() ? 1 : 2);
    if (m_isLoading)
        return;
    // Clearing and refilling changes the current row. Blocked signals keep the currentRowChanged
    // handler from taking a row that merely became current during the rebuild for the user's
    // choice.
    const QSignalBlocker block(m_list);
    m_list->clear();
    for (const CertificateInfo &info : std::as_const(m_certificates)) {
        auto *item = new QListWidgetItem(m_list);
        QWidget *row = certificateRow(info, m_list);
        // The list does not measure item widgets, so the item is given the row's size; otherwise
        // the three lines of text could be cut off.
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
        // Puts the highlight back on the certificate chosen before the rebuild. m_selected itself
        // does not change here.
        if (m_selected && *m_selected == info)
            m_list->setCurrentItem(item);
    }
}

// Keeps the message and its label in step: no value hides the label and clears its text, while any
// value, even an empty one, shows it.
void DigitalSignatureSheet::setErrorMessage(const std::optional<QString> &message)
{
    m_errorMessage = message;
    m_error->setText(message.value_or(QString()));
    m_error->setVisible(message.has_value());
}

void DigitalSignatureSheet::sign()
{
    // The button is disabled without a choice, but the slot checks for itself, since it
    // dereferences nothing it has not tested. The sheet stays open with the message.
    if (!m_selected) {
        setErrorMessage(QStringLiteral("Please select a certificate."));
        return;
    }
    if (m_viewModel) {
        if (const std::shared_ptr<pdf::PDFDocument> document = m_viewModel->toolPDFDocument()) {
            // The attributes are read whole, changed in one field and written back, so title,
            // author and the like keep their values.
            pdf::PDFDocumentAttributes attributes = document->attributes();
            // Replaces whatever subject the document had. The reason "Approval" gives "Signed:
            // Approval"; an empty reason leaves just the prefix.
            attributes.subject = QStringLiteral("Signed: ") + m_reason->text();
            try {
                document->setAttributes(attributes);
            } catch (const VeskError &error) {
                // Returns before the document is marked edited and before accept(), so the user
                // can read the reason and try again or cancel.
                setErrorMessage(error.userMessage());
                return;
            }
            // Marked only after the write went through, so a failed one does not leave the tab
            // with unsaved changes. The weak pointer is tested again because it turns null as soon
            // as the tab is gone.
            if (m_viewModel)
                m_viewModel->markDocumentEdited();
        }
    }
    accept();
}

} // namespace vesk
