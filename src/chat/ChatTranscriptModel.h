#pragma once

// The chat transcript as the page draws it: one JSON row per visible turn,
// keyed by the turn's id, each assistant row fed through its own
// StreamRevealController.
//
// setTurns() compares the new turns with the last ones by id: a new row
// starts its reveal (ingest while the answer streams, else reset, so turns
// loaded from history never animate); a changed content feeds the same
// rule; an update that ends the stream (content and isStreaming together,
// or isStreaming alone) calls finish() alone, and the remainder runs out.
// rowChanged() fires for every row whose JSON changed, orderChanged() when
// the list of ids did. System turns get no row.
//
// Answers go out as top-level HTML blocks (the Markdown renderer's safe
// output), so the page replaces only the blocks that changed.
//
// Main thread only.

#include "VeskAgent/Turn.h"
#include "VeskAgent/skills/Skill.h"
#include "chat/CitationLinks.h"
#include "chat/SkillMarkers.h"

#include <QHash>
#include <QUuid>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <vector>

namespace vesk {

class StreamRevealController;

class ChatTranscriptModel final : public QObject
{
    Q_OBJECT
public:
    using ControllerFactory = std::function<std::unique_ptr<StreamRevealController>()>;
    using SkillSource = std::function<std::vector<agent::Skill>()>;

    // Controllers on the system clock; skills from SkillManager.
    explicit ChatTranscriptModel(QObject *parent = nullptr);
    ChatTranscriptModel(ControllerFactory controllers, SkillSource skills, QObject *parent = nullptr);
    ~ChatTranscriptModel() override;

    void setTurns(const QList<agent::Turn> &turns);
    // The screen's pixel ratio for attachment thumbnails; a change redraws
    // the rows that carry attachments.
    void setThumbnailPixelRatio(qreal ratio);

    [[nodiscard]] QStringList order() const { return m_order; }
    [[nodiscard]] QJsonObject row(const QString &id) const { return m_rows.value(id); }
    [[nodiscard]] QJsonArray rows() const;
    [[nodiscard]] StreamRevealController *controller(const QString &id) const;

    // --- Derived values (pure) ---------------------------------------------------
    [[nodiscard]] static bool isLive(const agent::Turn &turn, bool animating);
    // Assistant: the revealed text, its open Markdown closed while live.
    // User: the text without skill markers and the referenced-documents
    // block; empty for markers followed by a lone "/".
    [[nodiscard]] static QString displayText(const agent::Turn &turn, const QString &revealed, bool live);
    [[nodiscard]] static QStringList skillNames(const agent::Turn &turn);
    [[nodiscard]] static QList<ReferencedDocument> referencedDocuments(const agent::Turn &turn);
    [[nodiscard]] static bool hasVisibleContent(const agent::Turn &turn, const QString &displayText, bool live);
    [[nodiscard]] static bool showsActionRow(const agent::Turn &turn, bool animating, const QString &displayText);
    // The list's cursor below the rows.
    [[nodiscard]] static bool showsStreamingCursor(bool chatStreaming, const QList<agent::Turn> &turns);
    // The symbol of a skill chip: the first installed skill whose id, else
    // whose name, equals the name ignoring case; "sparkles" when none.
    [[nodiscard]] static QString skillIcon(const QString &name, const std::vector<agent::Skill> &skills);
    // "qrc:" URL of a symbol's icon.
    [[nodiscard]] static QString symbolUrl(const QString &symbolName);

    // --- Links ---------------------------------------------------------------------
    enum class LinkOutcome { citation, external, refused };
    // A clicked link: in an answer, a citation link goes to onOpenCitation;
    // http, https and mailto links (in answers and user text) go to
    // openExternal; every other scheme is refused. Each step writes its
    // "[Citation] " line to standard output.
    [[nodiscard]] static LinkOutcome handleCitationLink(
        const QString &url, bool inAnswer, const std::function<void(const QString &, const CitationAnchor &)> &onOpenCitation,
        const std::function<void(const QUrl &)> &openExternal);
    // "CitationAnchor(page: 2, heading: nil, time: nil, text: nil)".
    [[nodiscard]] static QString describe(const CitationAnchor &anchor);

signals:
    void rowChanged(const QString &id, const QJsonObject &row);
    void orderChanged(const QStringList &ids);

private:
    struct Entry;
    void rebuild(const QString &id);
    [[nodiscard]] QJsonObject makeRow(const Entry &entry) const;
    // The fanned stack's cards of a user turn, front card last.
    [[nodiscard]] QJsonArray attachmentCards(const agent::Turn &turn) const;

    ControllerFactory m_controllers;
    SkillSource m_skills;
    QHash<QString, std::shared_ptr<Entry>> m_entries;
    QHash<QString, QJsonObject> m_rows;
    QStringList m_order;
    qreal m_thumbnailRatio = 1.0;
    // Thumbnails by attachment id at m_thumbnailRatio (a sent attachment
    // never changes); an empty text: none.
    mutable QHash<QUuid, QString> m_thumbnails;
};

} // namespace vesk
