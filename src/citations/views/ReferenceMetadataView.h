#pragma once

// The Reference tab of the item inspectors: one item's CSL record as a
// column of labelled rows (item type, cite key, the type's fields, dates
// and creators, the extra text) and the "Copy Citation" menu. An item
// without a record shows "Extracting metadata…" and is filled by
// ReferenceAutoFill while that placeholder is on screen.
//
// State: the edit state is a ReferenceEditor's (citations/ReferenceEditor.h);
// the widgets show it and write into it as the user types. It survives
// setItem() with the same item (hosts hand a fresh copy after every store
// change) and is refilled when the id changes, when the record first
// arrives, and after a CrossRef refresh stored a record.
//
// Writes: the type picker saves on a change made by the user; Return in
// any field but the cite key saves (Shift+Return breaks a line of a
// multi-line field); leaving a field row or a date row saves; the cite key
// commits on Return and on leaving; the extra text is written on leaving
// its field. "Leaving" is the application's focus moving from the control
// to anything else (savesOnFocusChange).
//
// Main thread. The catalogue writes block on the catalogue's queue; the
// refresh and the automatic fill suspend while CrossRef answers.

#include "citations/CitationStyle.h"
#include "citations/ReferenceProcessor.h"
#include "citations/ReferenceEditor.h"
#include "library/model/LibraryItem.h"

#include <QHash>
#include <QSet>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class QGridLayout;
class QLabel;
class QMenu;
class QStackedLayout;
class QToolButton;

namespace vesk {

class LibraryStore;
class ReferenceService;

class ReferenceMetadataView final : public QWidget
{
    Q_OBJECT
public:
    using Field = ReferenceEditorField;
    static constexpr int kLabelWidth = 90;

    // `store` and `service` must outlive the view.
    ReferenceMetadataView(const LibraryItem &item, LibraryStore *store, ReferenceService *service,
                          QWidget *parent = nullptr);
    ~ReferenceMetadataView() override;

    // The store's fresh copy of the shown item, or another item.
    // By value: hosts hand copies they may replace while this runs.
    void setItem(LibraryItem item);
    [[nodiscard]] const LibraryItem &item() const { return m_item; }

    // --- The edit state and its operations ---------------------------------------
    [[nodiscard]] ReferenceEditor &editor() { return *m_editor; }
    [[nodiscard]] const ReferenceEditorState &state() const { return m_editor->state; }
    [[nodiscard]] bool isShowingPlaceholder() const;
    [[nodiscard]] bool isExtracting() const { return m_isExtracting; }
    [[nodiscard]] std::optional<Field> focusedField() const { return m_focused; }
    // Starts the automatic fill once (while one runs, nothing).
    void startExtraction();
    // Stores the record built from the edit state.
    void save();
    // The DOI row's button: looks the typed DOI up (untrimmed; nothing for
    // an empty text) and stores the record found.
    void refreshFromCrossRef();
    // The stored record (not the edit state) in a style, on the clipboard;
    // nothing without a record. The formatted styles go through the
    // reference processor and land as HTML and as plain text once it
    // answers (citationCopied); the interchange styles land at once.
    void copyCitation(CitationStyle style);
    // The formatted reference under the rows, in the style picked beside it.
    void setPreviewStyle(ReferenceStyle style);
    [[nodiscard]] ReferenceStyle previewStyle() const { return m_previewStyleValue; }
    [[nodiscard]] QLabel *previewLabel() const { return m_preview; }
    [[nodiscard]] QComboBox *previewStylePicker() const { return m_previewPicker; }
    // The plus button of a role without names.
    void addFirstCreator(const QString &role);
    void appendCreator(const QString &role);
    void removeCreator(const QString &role, int index);

    // --- What is on screen (tests and screenshots) --------------------------------
    // The row labels top to bottom; rows of later names have "".
    [[nodiscard]] QStringList rowLabels() const;
    // The control registered for a focus value; null when none is shown.
    [[nodiscard]] QWidget *control(const Field &field) const;
    [[nodiscard]] QComboBox *typePicker() const { return m_typePicker; }
    [[nodiscard]] QLabel *citeKeyErrorLabel() const { return m_citeKeyError; }
    // The message under a date row ("issued", "accessed" or a contextual
    // date's key), hidden while its text is a date; none without that row.
    [[nodiscard]] QLabel *dateErrorLabel(const QString &key) const;
    // Null while the DOI is empty.
    [[nodiscard]] QToolButton *refreshButton() const { return m_refresh; }
    [[nodiscard]] QToolButton *copyButton() const { return m_copyButton; }
    [[nodiscard]] QMenu *copyMenu() const { return m_copyMenu; }
    // The add and remove buttons of a role's rows, top to bottom.
    [[nodiscard]] QList<QToolButton *> addButtons(const QString &role) const;
    [[nodiscard]] QList<QToolButton *> removeButtons(const QString &role) const;
    // Inert "(last)" "," "(first)" texts of a role without names.
    [[nodiscard]] bool showsEmptyCreatorRow(const QString &role) const;

signals:
    void lookupFinished(bool stored);
    // The preview shows the processor's answer (or its error).
    void previewUpdated();
    // A copy of a formatted style ended: on the clipboard, or the error.
    void citationCopied(bool copied);
    void extractionFinished();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void resetEditor();
    void loadFromItem();
    void updatePage();
    void rebuildRows();
    void updateRefreshButton();
    void updateCiteKeyError();
    void updatePreview();
    void focusMoved(QWidget *old, QWidget *now);
    void leave(const Field &field);
    void addRow(const QString &label, QWidget *content);
    void registerControl(QWidget *widget, const Field &field);
    QWidget *underlined(QWidget *control);

    LibraryItem m_item;
    QPointer<LibraryStore> m_store;
    ReferenceService *m_service;
    std::unique_ptr<ReferenceEditor> m_editor;
    bool m_loaded = false; // the edit state holds the item's record
    bool m_isExtracting = false;
    bool m_rebuilding = false;
    quint64 m_generation = 0; // bumps with every new editor
    std::optional<Field> m_focused;
    QMetaObject::Connection m_focusWatch;

    QStackedLayout *m_pages = nullptr;
    QWidget *m_placeholder = nullptr;
    QWidget *m_editorPage = nullptr;
    QWidget *m_rows = nullptr;
    QGridLayout *m_grid = nullptr;
    QStringList m_rowLabels;
    QHash<QWidget *, Field> m_fieldOf;
    QComboBox *m_typePicker = nullptr;
    QLabel *m_citeKeyError = nullptr;
    std::map<QString, QLabel *> m_dateErrors;
    void syncDateErrors();
    QToolButton *m_refresh = nullptr;
    QWidget *m_refreshSpinner = nullptr;
    QToolButton *m_copyButton = nullptr;
    QMenu *m_copyMenu = nullptr;
    QComboBox *m_previewPicker = nullptr;
    QLabel *m_preview = nullptr;
    ReferenceStyle m_previewStyleValue = ReferenceStyle::apa;
    quint64 m_previewRun = 0; // only the latest request shows
    std::optional<CSLItem> m_previewed;
    QHash<QString, QList<QToolButton *>> m_addButtons;
    QHash<QString, QList<QToolButton *>> m_removeButtons;
    QSet<QString> m_emptyCreatorRows;
};

} // namespace vesk
