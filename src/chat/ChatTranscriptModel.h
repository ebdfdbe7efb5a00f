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
// An assistant row also carries its activity: the thinking disclosure
// (seconds counted on the model's clock from the moment the disclosure
// first shows, frozen when the answer text starts), the tool group, one
// deck per "quiz_cards" call (keyed by the call's id; a streaming call's
// partial text is read once, resuming where it stopped), the quiz segments
// of a complete answer with quiz markup, and the action row's state (copy
// check, play button). Open and closed states of the disclosure and the
// group live here per turn, so a new model (a new panel) starts closed.
// Thinking and tool texts go out as plain text, never as markup; cards'
// texts as the Markdown renderer's safe HTML.
//
// Main thread only.

#include "VeskAgent/Turn.h"
#include "VeskAgent/skills/Skill.h"
#include "chat/AnswerQuizCards.h"
#include "chat/CitationLinks.h"
#include "chat/SkillMarkers.h"
#include "quiz/QuizContent.h"

#include <QHash>
#include <QUuid>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vesk {

class StreamRevealController;

class ChatTranscriptModel final : public QObject
{
    Q_OBJECT
public:
    using ControllerFactory = std::function<std::unique_ptr<StreamRevealController>()>;
    using SkillSource = std::function<std::vector<agent::Skill>()>;
    // Seconds of a monotonic clock.
    using Clock = std::function<double()>;
    // Runs a callback after a delay unless the context is gone.
    using Delay = std::function<void(int milliseconds, QObject *context, std::function<void()> callback)>;

    // Controllers on the system clock; skills from SkillManager.
    explicit ChatTranscriptModel(QObject *parent = nullptr);
    ChatTranscriptModel(ControllerFactory controllers, SkillSource skills, QObject *parent = nullptr);
    ~ChatTranscriptModel() override;

    void setTurns(const QList<agent::Turn> &turns);
    // The screen's pixel ratio for attachment thumbnails; a change redraws
    // the rows that carry attachments.
    void setThumbnailPixelRatio(qreal ratio);

    // Tests and benchmarks: their own clock and delays.
    void setClock(Clock clock) { m_clock = std::move(clock); }
    void setDelay(Delay delay) { m_delay = std::move(delay); }

    // --- Answer activity -----------------------------------------------------
    void toggleThinking(const QString &id);
    void toggleToolGroup(const QString &id);
    [[nodiscard]] bool isThinkingExpanded(const QString &id) const;
    [[nodiscard]] bool isToolGroupExpanded(const QString &id) const;
    // The copy button: shows the check for 1.5 s after each click (a later
    // click neither cancels nor postpones an earlier reset). Returns the
    // stored content to put on the clipboard; none for an unknown row.
    std::optional<QString> copyAnswer(const QString &id);
    // Whether answers offer read-aloud, and which one is being read.
    void setReadAloud(bool available, const std::optional<QString> &playingId);
    // Whether cards offer "Save".
    void setCanSaveQuizCards(bool canSave);
    // The card a page key names in a row ("tool:<call>:<n>", "seg:<n>",
    // "seg:<n>:<m>"), derived afresh from the turn.
    [[nodiscard]] std::optional<QuizContent> quizCard(const QString &id, const QString &key) const;
    [[nodiscard]] std::optional<agent::Turn> turn(const QString &id) const;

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

    // The tool group of a turn's calls (those not named "quiz_cards"), as
    // the page draws it; null without such calls. live: the turn is still
    // streaming.
    [[nodiscard]] static QJsonValue toolGroupJson(const QList<agent::ToolUseRecord> &uses, bool expanded,
                                                  bool live = true);
    // A card as the page draws it (quizCardJson).
    [[nodiscard]] static QJsonObject cardJson(const QuizContent &card, const QString &key);

    // The deck of one "quiz_cards" call as the page draws it, kept across
    // updates of a streaming call: only cards that arrived since the last
    // update are read and converted.
    struct ToolDeckState
    {
        PartialQuizCardScanner scanner;
        QJsonArray cards;
        qsizetype count = 0;   // of cards
        bool complete = false; // built from "cards"
        QJsonObject deck;      // the last deck, changed in place when it is held nowhere else
        QJsonValue json;       // the deck handed out, reused while nothing changed
        quint64 stamp = 0;     // of json while it is a deck: a new one, unique in the process, for each new deck
        QString title;
    };
    // Null when the call yields no card.
    [[nodiscard]] static QJsonValue updateToolDeck(ToolDeckState &state, const agent::ToolUseRecord &use);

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
    void refreshActivity(Entry &entry);
    [[nodiscard]] QJsonObject makeRow(Entry &entry) const;
    [[nodiscard]] double now() const;
    // The fanned stack's cards of a user turn, front card last.
    [[nodiscard]] QJsonArray attachmentCards(const agent::Turn &turn) const;

    ControllerFactory m_controllers;
    SkillSource m_skills;
    Clock m_clock;
    Delay m_delay;
    bool m_readAloud = false;
    std::optional<QString> m_playingId;
    bool m_canSave = false;
    QHash<QString, std::shared_ptr<Entry>> m_entries;
    QHash<QString, QJsonObject> m_rows;
    QStringList m_order;
    qreal m_thumbnailRatio = 1.0;
    // Thumbnails by attachment id at m_thumbnailRatio (a sent attachment
    // never changes); an empty text: none.
    mutable QHash<QUuid, QString> m_thumbnails;
};

} // namespace vesk
