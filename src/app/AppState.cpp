#include "app/AppState.h"

#include <QVariant>

namespace vesk {

void DocumentViewModel::setAppState(AppState *state) { m_appState = state; }
AppState *DocumentViewModel::appState() const { return static_cast<AppState *>(m_appState.data()); }

void AppState::addTab(DocumentTab *tab)
{
    if (!tab || m_tabs.contains(tab))
        return;
    tab->setParent(this);
    tab->viewModel()->setAppState(this);
    m_tabs.append(tab);
    connect(tab, &DocumentTab::changed, this, [this, tab] { emit tabContentChanged(tab); });
    emit tabsChanged();
    setActiveTabID(tab->id());
}

DocumentTab *AppState::tab(const QUuid &id) const
{
    for (DocumentTab *t : m_tabs)
        if (t->id() == id)
            return t;
    return nullptr;
}

void AppState::setActiveTabID(std::optional<QUuid> id)
{
    assign(m_activeTabID, id, &AppState::activeTabChanged);
}

void AppState::clearWindowTitle()
{
    if (m_window)
        m_window->setProperty("windowTitle", QString());
}

void AppState::selectTab(const QUuid &id)
{
    const bool isQuiz = m_quiz && m_quiz->tabID == id;
    if (!tab(id) && !isQuiz)
        return;
    setActiveTabID(id);
    clearWindowTitle();
}

void AppState::closeTab(const QUuid &id)
{
    DocumentTab *closing = tab(id);
    if (!closing)
        return;
    const qsizetype index = m_tabs.indexOf(closing);
    m_tabs.removeAt(index);
    if (m_activeTabID == id) {
        if (index < m_tabs.size())
            m_activeTabID = m_tabs.at(index)->id();
        else if (!m_tabs.isEmpty())
            m_activeTabID = m_tabs.last()->id();
        else
            m_activeTabID.reset();
        emit activeTabChanged();
    }
    emit tabsChanged();
    closing->deleteLater();
}

DocumentTab *AppState::activeTab() const { return m_activeTabID ? tab(*m_activeTabID) : nullptr; }

void AppState::startQuizReview()
{
    m_quiz = QuizReviewSession{QUuid::createUuid(), m_activeTabID};
    emit quizReviewChanged();
    setActiveTabID(m_quiz->tabID);
}

void AppState::endQuizReview()
{
    std::optional<QUuid> back = m_quiz ? m_quiz->returnTabID : std::nullopt;
    if (back && !tab(*back))
        back.reset();
    if (m_quiz) {
        m_quiz.reset();
        emit quizReviewChanged();
    }
    setActiveTabID(back);
}

void AppState::setImportNotification(std::optional<QString> text)
{
    assign(m_importNotification, text, &AppState::importNotificationChanged);
}

void AppState::setLibrarySidebarVisible(bool v) { assign(m_librarySidebarVisible, v, &AppState::libraryChanged); }
void AppState::setLibraryDetailTab(std::optional<LibraryDetailTab> v) { assign(m_libraryDetailTab, v, &AppState::libraryChanged); }
void AppState::setSelectedCollection(std::optional<CollectionLabel> v) { assign(m_selectedCollection, v, &AppState::libraryChanged); }
void AppState::setShowZoteroImport(bool v) { assign(m_showZotero, v, &AppState::sheetsChanged); }
void AppState::setZoteroImportDataDir(std::optional<QUrl> v) { assign(m_zoteroDir, v, &AppState::sheetsChanged); }
void AppState::setShowBackupExport(bool v) { assign(m_showExport, v, &AppState::sheetsChanged); }
void AppState::setBackupExportURL(std::optional<QUrl> v) { assign(m_exportURL, v, &AppState::sheetsChanged); }
void AppState::setShowBackupRestore(bool v) { assign(m_showRestore, v, &AppState::sheetsChanged); }
void AppState::setBackupRestoreURL(std::optional<QUrl> v) { assign(m_restoreURL, v, &AppState::sheetsChanged); }

} // namespace vesk
