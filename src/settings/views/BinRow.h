#pragma once

// One program a skill needs: found (green check, version, path) or missing
// (orange cross), and an "Install" button when it is missing and the
// manifest says how to install it. The presence check, the version query
// and the install run on the thread pool; their outcomes come back queued
// with the row as context, so a closed row gets nothing. The row shows
// "checking" until the check answers. Main thread.

#include "VeskAgent/skills/SkillManifest.h"
#include "VeskAgent/skills/ToolResolver.h"

#include <QFont>
#include <QWidget>

#include <optional>

class QLabel;
class QHBoxLayout;
class QProgressBar;
class QVBoxLayout;
class QPushButton;

namespace vesk {

class BinRow final : public QWidget
{
    Q_OBJECT
public:
    BinRow(agent::BinRequirement bin, qint64 refreshToken, ToolResolver::InstallOptions options,
           QWidget *parent = nullptr);

    [[nodiscard]] const agent::BinRequirement &bin() const { return m_bin; }
    // A new token checks again; the install state and error stay.
    void setRefreshToken(qint64 token);
    [[nodiscard]] qint64 refreshToken() const { return m_refreshToken; }

    [[nodiscard]] bool isChecking() const { return m_checking; }
    [[nodiscard]] const std::optional<QString> &foundPath() const { return m_path; }
    [[nodiscard]] const std::optional<QString> &version() const { return m_version; }
    [[nodiscard]] bool isInstalling() const { return m_installing; }
    [[nodiscard]] const std::optional<QString> &installError() const { return m_installError; }

    [[nodiscard]] QPushButton *installButton() const { return m_installButton; }
    [[nodiscard]] QLabel *statusLabel() const { return m_status; }
    [[nodiscard]] QLabel *versionLabel() const { return m_versionLabel; }
    [[nodiscard]] QLabel *pathLabel() const { return m_pathLabel; }
    [[nodiscard]] QLabel *errorLabel() const { return m_errorLabel; }

    // The "Install" button's action.
    void install();

signals:
    // After a successful install, once isInstalling is false again.
    void installed();
    // A check answered.
    void checked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void check();
    void refresh();
    // Asks before a download without a pinned checksum; installs on yes.
    void confirmUncheckedDownload();

    agent::BinRequirement m_bin;
    qint64 m_refreshToken = 0;
    ToolResolver::InstallOptions m_options;
    quint64 m_checkGeneration = 0;
    bool m_checking = true;
    std::optional<QString> m_path;
    std::optional<QString> m_version;
    bool m_installing = false;
    std::optional<QString> m_installError;

    QLabel *m_status = nullptr;
    QLabel *m_versionLabel = nullptr;
    QLabel *m_pathLabel = nullptr;
    QLabel *m_errorLabel = nullptr;
    QPushButton *m_installButton = nullptr;
    QProgressBar *m_progress = nullptr;
};

// The rounded, faintly filled box both requirement rows sit in.
void paintRequirementBackground(QWidget *row);

// The parts both requirement rows share: the row (8 points in, 8 apart),
// the status symbol, and the column of lines whose first line holds the
// name at 12 points medium; callers add to the name line and the column.
struct RequirementRowParts
{
    QHBoxLayout *row = nullptr;
    QLabel *status = nullptr;
    QVBoxLayout *lines = nullptr;
    QHBoxLayout *nameLine = nullptr;
};
[[nodiscard]] RequirementRowParts makeRequirementRow(QWidget *row, const QString &name);
[[nodiscard]] QFont requirementFont(int pixels, QFont::Weight weight = QFont::Normal);

} // namespace vesk
