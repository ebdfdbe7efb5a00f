#include "app/DocumentTab.h"

#include "app/VeskloreDocument.h"

#include <QFileInfo>

namespace vesk {

DocumentViewModel::DocumentViewModel(VeskloreDocument *document, QObject *parent)
    : DocumentViewModel(TabContentKind::pdf, parent)
{
    m_document = document;
}

VeskloreDocument *DocumentViewModel::document() const { return qobject_cast<VeskloreDocument *>(m_document.data()); }

DocumentTab::DocumentTab(TabContentKind kind, QString title, QObject *parent)
    : QObject(parent), m_id(QUuid::createUuid()), m_kind(kind), m_title(std::move(title)),
      m_viewModel(new DocumentViewModel(kind, this))
{
    connect(m_viewModel, &DocumentViewModel::changed, this, &DocumentTab::changed);
}

DocumentTab::DocumentTab(VeskloreDocument *document, std::optional<QString> storageKey, QObject *parent)
    : QObject(parent), m_id(QUuid::createUuid()), m_kind(TabContentKind::pdf), m_document(document),
      m_storageKey(std::move(storageKey))
{
    Q_ASSERT(document);
    document->setParent(this);
    // The tab keeps the model it was made with, also when a later read
    // (a revert) gives the document a new one.
    m_viewModel = document->documentViewModel();
    m_viewModel->setItemStorageKey(m_storageKey);
    m_title = titleForFile(TabContentKind::pdf, document->filePath());
    connect(m_viewModel, &DocumentViewModel::changed, this, &DocumentTab::changed);
    connect(document, &VeskloreDocument::editedChanged, this, &DocumentTab::changed);
    // Saves encrypt with the document's current model, which a revert
    // replaces while the user keeps editing the passwords on this one: keep
    // the two agreeing, or a save after a revert would drop the encryption.
    const auto forwardSecurity = [this] {
        DocumentViewModel *current = m_document ? m_document->documentViewModel() : nullptr;
        if (current && current != m_viewModel)
            current->setSecuritySettings(m_viewModel->securitySettings());
    };
    connect(document, &VeskloreDocument::documentModelReplaced, this, forwardSecurity);
    connect(m_viewModel, &DocumentViewModel::changed, this, forwardSecurity);
}

bool DocumentTab::isDocumentEdited() const { return m_document ? m_document->hasUnautosavedChanges() : m_edited; }

void DocumentTab::setDocumentEdited(bool edited)
{
    if (m_document) {
        m_document->setDocumentEdited(edited);
        return;
    }
    if (edited == m_edited)
        return;
    m_edited = edited;
    emit changed();
}

QString DocumentTab::titleForFile(TabContentKind kind, const std::optional<QString> &path)
{
    if (!path || path->isEmpty())
        return QStringLiteral("Untitled");
    const QFileInfo info(*path);
    if (kind == TabContentKind::pdf)
        return info.fileName();
    return info.completeBaseName();
}

} // namespace vesk
