#pragma once

// The sheet "Digital Signature" of a PDF tab: it lists the signing
// identities of the user's certificate database, takes a reason and a
// location, and "Sign Document" records the signing in the document's
// information dictionary (Subject "Signed: " + the reason as typed) and
// marks the document edited. No cryptographic signature is made; the
// identity only has to be there, and the location is not stored.
//
// The identities are read on a worker when the sheet opens (loading body,
// then the empty body or the form). Each listing makes new entry ids.
// Main thread.

#include "pdftools/IdentityStore.h"

#include <QCoro/QCoroTask>

#include <QDateTime>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QUuid>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QStackedWidget;

namespace vesk {

class DocumentViewModel;

// What "Sign Document" does, said in the sheet: it records a note, it
// does not sign.
inline const QString kSigningNoteText = QStringLiteral(
    "Signing here records a note (“Signed:” and your reason) in the document’s Subject. It does not make "
    "a cryptographic signature, and no other program can verify it.");

class DigitalSignatureSheet final : public QDialog
{
    Q_OBJECT
public:
    struct CertificateInfo
    {
        QUuid id = QUuid::createUuid();
        QString name;
        QString issuer;
        std::optional<QDateTime> expirationDate; // the certificate's own end of validity
        // Entries are matched by id alone.
        bool operator==(const CertificateInfo &other) const { return id == other.id; }
    };

    // Lists from `store`, else from the installed one.
    explicit DigitalSignatureSheet(DocumentViewModel *viewModel, std::shared_ptr<IdentityStore> store = nullptr,
                                   QWidget *parent = nullptr);

    // Reads the identities again and replaces the list; the selection
    // stays. Finished when the list is shown.
    QCoro::Task<void> loadCertificates();
    // "Sign Document": without a selection the message "Please select a
    // certificate." and the sheet stays open; otherwise the Subject is
    // written (when the tab has its PDF) and the sheet closes. A document
    // that cannot take the change keeps the sheet open with the reason.
    void sign();

    [[nodiscard]] const QList<CertificateInfo> &certificates() const { return m_certificates; }
    [[nodiscard]] const std::optional<CertificateInfo> &selectedCertificate() const { return m_selected; }
    [[nodiscard]] bool isLoading() const { return m_isLoading; }
    [[nodiscard]] const std::optional<QString> &errorMessage() const { return m_errorMessage; }

    [[nodiscard]] QListWidget *certificateList() const { return m_list; }
    [[nodiscard]] QLineEdit *reasonField() const { return m_reason; }
    [[nodiscard]] QLineEdit *locationField() const { return m_location; }
    [[nodiscard]] QPushButton *signButton() const { return m_sign; }
    [[nodiscard]] QLabel *errorLabel() const { return m_error; }
    // 0 loading, 1 empty, 2 the form.
    [[nodiscard]] int shownBody() const;

    // "Expires: " and the date in the abbreviated style; "Expires: unknown"
    // for a certificate whose dates cannot be read.
    [[nodiscard]] static QString expiryText(const std::optional<QDateTime> &date);

signals:
    void certificatesLoaded();

private:
    void refresh();
    void setErrorMessage(const std::optional<QString> &message);

    QPointer<DocumentViewModel> m_viewModel;
    std::shared_ptr<IdentityStore> m_store;
    QList<CertificateInfo> m_certificates;
    std::optional<CertificateInfo> m_selected;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;

    QStackedWidget *m_body;
    QListWidget *m_list;
    QLineEdit *m_reason;
    QLineEdit *m_location;
    QLabel *m_error;
    QPushButton *m_sign;
};

} // namespace vesk
