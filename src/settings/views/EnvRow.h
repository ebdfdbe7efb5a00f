#pragma once

// One environment value of one skill: whether the keyring holds it (a
// fixed mask of eight bullets, never the value), and the editor to set,
// replace or delete it. Keyring reads and writes run on the thread pool
// and come back queued with the row as context; no keyring call is made
// from a paint or a layout. A refused store keeps the editor open with a
// red line and does not show the value as stored. Main thread.

#include "VeskAgent/skills/SkillManifest.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace vesk {

class EnvRow final : public QWidget
{
    Q_OBJECT
public:
    static constexpr const char *kStoreFailedMessage = "Could not store the value in the keyring.";

    EnvRow(QString skillName, agent::EnvRequirement env, QWidget *parent = nullptr);

    [[nodiscard]] bool hasValue() const { return m_hasValue; }
    [[nodiscard]] bool isEditing() const { return m_editing; }
    [[nodiscard]] bool isBusy() const { return m_busy; }
    [[nodiscard]] bool isLoaded() const { return m_loaded; }
    [[nodiscard]] QString value() const;

    [[nodiscard]] QLineEdit *valueField() const { return m_field; }
    [[nodiscard]] QPushButton *setButton() const { return m_set; }
    [[nodiscard]] QPushButton *saveButton() const { return m_save; }
    [[nodiscard]] QPushButton *cancelButton() const { return m_cancel; }
    [[nodiscard]] QToolButton *editButton() const { return m_edit; }
    [[nodiscard]] QToolButton *trashButton() const { return m_trash; }
    [[nodiscard]] QLabel *maskLabel() const { return m_mask; }
    [[nodiscard]] QLabel *tagLabel() const { return m_tag; }
    [[nodiscard]] QLabel *statusLabel() const { return m_status; }
    [[nodiscard]] QLabel *errorLabel() const { return m_error; }

    // Reads the keyring again (each time the row is shown).
    void load();
    void startEditing();
    void save();
    void cancel();
    void remove();

signals:
    // A keyring call answered.
    void settled();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    QString m_skillName;
    agent::EnvRequirement m_env;
    bool m_hasValue = false;
    bool m_editing = false;
    bool m_busy = false;
    bool m_loaded = false;
    quint64 m_generation = 0;

    QLabel *m_status = nullptr;
    QLabel *m_tag = nullptr;
    QLabel *m_error = nullptr;
    QLineEdit *m_field = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_set = nullptr;
    QLabel *m_mask = nullptr;
    QToolButton *m_edit = nullptr;
    QToolButton *m_trash = nullptr;
};

} // namespace vesk
