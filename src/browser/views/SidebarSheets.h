#pragma once

// The sidebar's sheets (tag, collection and smart collection editors) and
// the rename alert. Each sheet writes through the store on confirm and
// closes whether the write worked or not; the confirm button is the
// default one and is disabled while the name, trimmed of spaces and tabs,
// is empty; "Cancel" answers Escape. Main thread.

#include "library/model/FilterRuleSet.h"
#include "library/model/PDFCollection.h"

#include <QDialog>
#include <QList>

#include <optional>

class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vesk {

class LibraryStore;

// "Rename" (default) and "Cancel" over a 260 by 24 field.
class RenameAlert final : public QDialog
{
    Q_OBJECT
public:
    RenameAlert(const QString &title, const QString &current, QWidget *parent);
    // Modal; the field's text for "Rename", nothing for "Cancel".
    [[nodiscard]] static std::optional<QString> run(QWidget *parent, const QString &title, const QString &current);
    QLineEdit *field = nullptr;
    QPushButton *renameButton = nullptr;
};

class TagEditorSheet final : public QDialog
{
    Q_OBJECT
public:
    TagEditorSheet(LibraryStore *store, QWidget *parent);
    [[nodiscard]] const QString &selectedColorHex() const { return m_colorHex; }
    void selectColor(const QString &hex);
    // Writes and closes; a blank name or a missing Tags property does nothing.
    void create();
    QLineEdit *nameField = nullptr;
    QPushButton *createButton = nullptr;
    QPushButton *cancelButton = nullptr;
    QList<QToolButton *> swatches;

private:
    void updateState();
    LibraryStore *m_store;
    QString m_colorHex = QStringLiteral("E57373");
};

// The "Create in:" picker: "Library", then the tree by sortOrder, a parent
// with children as a submenu whose first entry picks the parent itself.
class CollectionPicker final : public QWidget
{
    Q_OBJECT
public:
    explicit CollectionPicker(QWidget *parent);
    void setRoots(const QList<PDFCollection> &roots);
    void setSelectedParentId(const std::optional<QUuid> &id);
    [[nodiscard]] const std::optional<QUuid> &selectedParentId() const { return m_selected; }
    [[nodiscard]] QString faceText() const;
    [[nodiscard]] QMenu *menu() const;
    QToolButton *button = nullptr;

signals:
    void selectionChanged();

private:
    void rebuildMenu();
    QList<PDFCollection> m_roots;
    std::optional<QUuid> m_selected;
};

class CollectionEditorSheet final : public QDialog
{
    Q_OBJECT
public:
    // Edit mode with a collection, else create mode (with an optional preset parent).
    CollectionEditorSheet(LibraryStore *store, std::optional<PDFCollection> collection,
                          std::optional<PDFCollection> parent, QWidget *parent_);
    void confirm();
    QLineEdit *nameField = nullptr;
    CollectionPicker *picker = nullptr; // create mode only
    QPushButton *confirmButton = nullptr;
    QPushButton *cancelButton = nullptr;

private:
    LibraryStore *m_store;
    std::optional<PDFCollection> m_collection;
};

class SmartCollectionEditorSheet final : public QDialog
{
    Q_OBJECT
public:
    SmartCollectionEditorSheet(LibraryStore *store, std::optional<PDFCollection> collection, QWidget *parent);
    void confirm();
    void addCondition();
    // Refused for the last remaining row.
    void removeCondition(int index);
    // The rows as edited (before empty values are dropped).
    [[nodiscard]] FilterRuleSet editedRules() const;
    [[nodiscard]] int rowCount() const { return int(m_rows.size()); }
    // Row widgets for tests: field, operator and property pickers, value.
    [[nodiscard]] QComboBox *fieldPicker(int row) const;
    [[nodiscard]] QComboBox *operatorPicker(int row) const;
    [[nodiscard]] QComboBox *propertyPicker(int row) const;
    [[nodiscard]] QLineEdit *valueField(int row) const;
    // Hidden while the row is the only one.
    [[nodiscard]] QToolButton *removeButton(int row) const;
    QLineEdit *nameField = nullptr;
    QComboBox *matchPicker = nullptr;
    QPushButton *confirmButton = nullptr;
    QPushButton *cancelButton = nullptr;

private:
    struct Row;
    void appendRow(const FilterCondition &condition);
    void layoutRow(Row &row);
    void showRemoveButtons();
    LibraryStore *m_store;
    std::optional<PDFCollection> m_collection;
    QVBoxLayout *m_rowsColumn = nullptr;
    QList<Row *> m_rows;
    QList<std::pair<QString, QString>> m_selectProperties; // id text, name
};

} // namespace vesk
