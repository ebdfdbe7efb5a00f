/*
 * Builds a fixed-size form from a copy of the document's security settings and turns the form back
 * into settings on OK. The constructor fills m_initial and the fields; confirm() then asks
 * chosenSettings() for the result, which is either a complete settings value or nothing plus a
 * visible message. Only confirm() writes to the document. It checks the view model again at that
 * point, because the view model may have been destroyed while the sheet was open.
 */
#include "pdftools/views/SecuritySheet.h"

#include "pdftools/SecurityViewModel.h"
#include "pdftools/views/ToolSheetStyle.h"
#include "viewer/DocumentViewModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

QLineEdit *passwordField(const QString &placeholder, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setEchoMode(QLineEdit::Password);
    field->setPlaceholderText(placeholder);
    field->setFont(tool_style::body());
    return field;
}

// An empty field means no password: an empty user password would encrypt
// a file that opens without asking.
std::optional<QString> passwordOf(const QLineEdit *field)
{
    // The text is taken as typed, without trimming, so a password made of spaces counts as a
    // password.
    const QString text = field->text();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

SecuritySheet::SecuritySheet(DocumentViewModel *viewModel, QWidget *parent) : QDialog(parent), m_viewModel(viewModel)
{
    setWindowTitle(QStringLiteral("Security"));
    setFixedSize(440, 400);
    // Without a view model or its security part, m_initial keeps its default values and the fields
    // show those.
    if (viewModel && viewModel->security())
        m_initial = viewModel->security()->settings();

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(16);
    layout->addWidget(tool_style::label(QStringLiteral("Document Security"), tool_style::title3(), palette().color(QPalette::WindowText), this));

    auto *form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    m_open = passwordField(QStringLiteral("None"), this);
    m_confirm = passwordField(QStringLiteral("Repeat the open password"), this);
    m_permissions = passwordField(QStringLiteral("None"), this);
    m_open->setText(m_initial.openPassword.value_or(QString()));
    // The repeat field is filled as well; otherwise OK on an untouched sheet with an open password
    // would fail the match in chosenSettings().
    m_confirm->setText(m_initial.openPassword.value_or(QString()));
    m_permissions->setText(m_initial.permissionsPassword.value_or(QString()));
    form->addRow(QStringLiteral("Open password:"), m_open);
    form->addRow(QStringLiteral("Confirm:"), m_confirm);
    form->addRow(QStringLiteral("Permissions password:"), m_permissions);

    m_printing = new QCheckBox(QStringLiteral("Allow printing"), this);
    m_copying = new QCheckBox(QStringLiteral("Allow copying text and graphics"), this);
    m_printing->setChecked(m_initial.allowPrinting);
    m_copying->setChecked(m_initial.allowCopying);
    form->addRow(QString(), m_printing);
    form->addRow(QString(), m_copying);

    m_keyLength = new QComboBox(this);
    // Each entry carries its raw value as item data, so chosenSettings() depends on neither the
    // label nor the position.
    m_keyLength->addItem(QStringLiteral("AES-256"), SecuritySettings::rawValue(SecuritySettings::EncryptionKeyLength::aes256));
    m_keyLength->addItem(QStringLiteral("AES-128"), SecuritySettings::rawValue(SecuritySettings::EncryptionKeyLength::aes128));
    // The indexes follow the order of the two addItem calls above, 0 for AES-256 and 1 for
    // AES-128, and must change with it.
    m_keyLength->setCurrentIndex(m_initial.encryptionKeyLength == SecuritySettings::EncryptionKeyLength::aes256 ? 0 : 1);
    form->addRow(QStringLiteral("Encryption:"), m_keyLength);
    layout->addLayout(form);

    layout->addWidget(tool_style::label(
        QStringLiteral("The permissions apply once a password is set. Leave both passwords empty to save the document without encryption."),
        tool_style::caption(), palette().color(QPalette::PlaceholderText), this, true));

    m_error = tool_style::label(QString(), tool_style::caption(), tool_style::red(), this, true);
    m_error->hide();
    layout->addWidget(m_error);
    layout->addStretch(1);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ok, &QPushButton::clicked, this, &SecuritySheet::confirm);
}

std::optional<SecuritySettings> SecuritySheet::chosenSettings()
{
    // Two empty fields match, which is how the open password is removed. The permissions password
    // has no repeat field and is not checked here.
    if (m_open->text() != m_confirm->text()) {
        m_error->setText(QStringLiteral("The open passwords do not match."));
        m_error->show();
        return std::nullopt;
    }
    // Starting from m_initial carries over whatever the settings hold that the sheet has no field
    // for.
    SecuritySettings settings = m_initial;
    settings.openPassword = passwordOf(m_open);
    settings.permissionsPassword = passwordOf(m_permissions);
    settings.allowPrinting = m_printing->isChecked();
    settings.allowCopying = m_copying->isChecked();
    settings.encryptionKeyLength =
        SecuritySettings::keyLengthFromRawValue(m_keyLength->currentData().toInt()).value_or(SecuritySettings::EncryptionKeyLength::aes256);
    // Clears the message a previous failed attempt may have left visible.
    m_error->hide();
    return settings;
}

void SecuritySheet::confirm()
{
    const std::optional<SecuritySettings> settings = chosenSettings();
    if (!settings)
        return;
    // The comparison is with the settings held now, not with m_initial, and equal settings do not
    // mark the document edited. m_viewModel is a QPointer and reads as null once the view model is
    // gone; the sheet then just closes.
    if (m_viewModel && m_viewModel->security() && *settings != m_viewModel->security()->settings()) {
        m_viewModel->security()->setSettings(*settings);
        m_viewModel->markDocumentEdited();
    }
    accept();
}

} // namespace vesk
