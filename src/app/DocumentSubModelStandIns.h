#pragma once

// Stand-ins for the sub-models of a document tab whose areas are not built
// yet, under their real names, with the least the tab model and its views
// rely on; each holds its parent document model weakly and is owned by it:
//   NotesViewModel          the parent, database and storage key; the
//                           editor's text
//   VoiceViewModel          idle read-aloud (nothing to speak with yet)
//   TranslationViewModel    the parent; the text to translate, notified
//                           on change; the skip-next-debounce flag
//   AccessibilityViewModel  the parent; a check that finds nothing yet
//   SecurityViewModel       the parent; the document's passwords and
//                           permissions (none, everything allowed)
// The chat's model is the chat area's own (chat/ChatViewModel.h).
//
// installDocumentSubModels() installs the makers of all of them (the chat
// included) for every document model; the application state calls it when
// it is made. Main thread.

#include "viewer/DocumentSecurity.h"

#include <QCoro/QCoroTask>

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace vesk {

class CatalogDatabase;
class DocumentViewModel;

void installDocumentSubModels();

class NotesViewModel final : public QObject
{
    Q_OBJECT
public:
    NotesViewModel(DocumentViewModel *parent, CatalogDatabase *database, std::optional<QString> storageKey);
    [[nodiscard]] DocumentViewModel *parentModel() const;
    [[nodiscard]] CatalogDatabase *database() const { return m_database; }
    [[nodiscard]] const std::optional<QString> &storageKey() const { return m_storageKey; }
    [[nodiscard]] const QString &editorContent() const { return m_editorContent; }
    void setEditorContent(const QString &text);

signals:
    void editorContentChanged();

private:
    QPointer<QObject> m_parent;
    CatalogDatabase *m_database;
    std::optional<QString> m_storageKey;
    QString m_editorContent;
};

class VoiceViewModel final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    [[nodiscard]] bool isSpeaking() const { return m_speaking; }
    // Nothing to speak with yet: stays idle.
    void speak(const QString &text);
    void stop();

signals:
    void isSpeakingChanged();

private:
    bool m_speaking = false;
};

class TranslationViewModel final : public QObject
{
    Q_OBJECT
public:
    explicit TranslationViewModel(DocumentViewModel *parent);
    [[nodiscard]] DocumentViewModel *parentModel() const;
    [[nodiscard]] const QString &sourceText() const { return m_sourceText; }
    void setSourceText(const QString &text);
    [[nodiscard]] bool skipNextDebounce() const { return m_skipNextDebounce; }
    void setSkipNextDebounce(bool skip) { m_skipNextDebounce = skip; }

signals:
    void sourceTextChanged();

private:
    QPointer<QObject> m_parent;
    QString m_sourceText;
    bool m_skipNextDebounce = false;
};

class AccessibilityViewModel final : public QObject
{
    Q_OBJECT
public:
    explicit AccessibilityViewModel(DocumentViewModel *parent);
    [[nodiscard]] DocumentViewModel *parentModel() const;
    // Completes at once with no issues.
    [[nodiscard]] QCoro::Task<void> runCheck();

private:
    QPointer<QObject> m_parent;
};

class SecurityViewModel final : public DocumentSecurity
{
    Q_OBJECT
public:
    explicit SecurityViewModel(DocumentViewModel *parent);
    [[nodiscard]] DocumentViewModel *parentModel() const;
    [[nodiscard]] const SecuritySettings &settings() const override { return m_settings; }
    void setSettings(const SecuritySettings &settings) override;

private:
    QPointer<QObject> m_parent;
    SecuritySettings m_settings;
};

} // namespace vesk
