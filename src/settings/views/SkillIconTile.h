#pragma once

// A skill's 36-point tile: a gradient in the colour its name picks, the
// skill's icon on it (a symbol, an image from an http(s) address or an
// image file of the skill folder), "sparkles" when there is none or it
// cannot be shown. Images load off the main thread (a file on a worker, an
// address through the network, at most 5 MiB either way); "sparkles"
// stands in until they arrive, and a closed tile gets nothing. Main thread.

#include "VeskAgent/skills/SkillManifest.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

class QNetworkReply;
class QPainter;

namespace vesk {

class SkillIconTile final : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSide = 36;
    static constexpr qint64 kMaxImageBytes = qint64(5) << 20;
    static constexpr int kTransferTimeoutMs = 15000;

    SkillIconTile(std::optional<agent::SkillIcon> icon, QString skillName, QString baseDir,
                  QWidget *parent = nullptr);
    ~SkillIconTile() override;

    // The colour of the name's table entry; the accent colour for others.
    [[nodiscard]] static QColor tileColor(const QString &skillName);
    // The image file a file icon names: absolute paths as they are, others
    // below baseDir (a leading "~" is not expanded).
    [[nodiscard]] static QString iconFilePath(const QString &value, const QString &baseDir);

    // What the tile shows now.
    enum class Content { defaultSymbol, symbol, image };
    [[nodiscard]] Content content() const;
    [[nodiscard]] QString symbolName() const;
    [[nodiscard]] const QImage &image() const { return m_image; }
    [[nodiscard]] bool isLoading() const { return m_loading; }

    void setFaded(bool faded);
    [[nodiscard]] bool isFaded() const { return m_faded; }
    // Shows another skill's icon (the catalogue reuses its items).
    void setIcon(std::optional<agent::SkillIcon> icon, const QString &skillName, const QString &baseDir);

signals:
    // An image arrived or failed to.
    void loaded();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void startLoading();
    void finishLoading(QImage image);
    void drawTile(QPainter &painter) const;

    std::optional<agent::SkillIcon> m_icon;
    QString m_skillName;
    QString m_baseDir;
    QImage m_image;
    bool m_loading = false;
    bool m_faded = false;
    quint64 m_loadGeneration = 0;
    QPointer<QNetworkReply> m_reply;
};

} // namespace vesk
