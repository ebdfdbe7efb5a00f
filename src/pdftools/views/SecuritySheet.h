#pragma once

// The sheet "Security..." of a PDF tab: the open password (typed twice),
// the permissions password, whether printing and copying are allowed, and
// the key length (AES-256 or AES-128). It starts from the tab's current
// settings; OK stores them in the tab's SecurityViewModel and marks the
// document edited, so the next save writes it encrypted (or plain again
// when both passwords are cleared). The passwords are never shown back in
// the clear. Cancel changes nothing. Main thread.

#include "pdftools/SecuritySettings.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vesk {

class DocumentViewModel;

class SecuritySheet final : public QDialog
{
    Q_OBJECT
public:
    explicit SecuritySheet(DocumentViewModel *viewModel, QWidget *parent = nullptr);

    // The settings the fields describe; none, with the message shown,
    // when the two open passwords differ.
    [[nodiscard]] std::optional<SecuritySettings> chosenSettings();
    // Stores the chosen settings and closes; stays open with the message
    // when they are not valid.
    void confirm();

    [[nodiscard]] QLineEdit *openPasswordField() const { return m_open; }
    [[nodiscard]] QLineEdit *confirmPasswordField() const { return m_confirm; }
    [[nodiscard]] QLineEdit *permissionsPasswordField() const { return m_permissions; }
    [[nodiscard]] QCheckBox *printingBox() const { return m_printing; }
    [[nodiscard]] QCheckBox *copyingBox() const { return m_copying; }
    [[nodiscard]] QComboBox *keyLengthBox() const { return m_keyLength; }
    [[nodiscard]] QLabel *errorLabel() const { return m_error; }
    [[nodiscard]] QPushButton *okButton() const { return m_ok; }

private:
    QPointer<DocumentViewModel> m_viewModel;
    SecuritySettings m_initial;
    QLineEdit *m_open;
    QLineEdit *m_confirm;
    QLineEdit *m_permissions;
    QCheckBox *m_printing;
    QCheckBox *m_copying;
    QComboBox *m_keyLength;
    QLabel *m_error;
    QPushButton *m_ok;
};

} // namespace vesk
