/*
 * Turns the chat's turns into JSON rows and reports each change by signal. setTurns matches the
 * incoming turns by id to entries kept from the last call, refreshes what is derived from them and
 * feeds their text to a reveal controller. That controller's signals, the toggles and the setters
 * lead to rebuild, which makes the row anew and emits it only when it differs from the one held.
 * The card keys written into a row are the ones quizCard later takes to find the card in the turn
 * again. Link clicks are sorted separately, without touching the rows.
 */
#include "chat/ChatTranscriptModel.h"

#include "library/support/LogCategory.h"

#include <QLoggingCategory>

#include "chat/ChatAttachmentPreview.h"

#include "VeskAgent/skills/SkillManager.h"
#include "ui/SymbolMap.h"
#include "ui/TextUtilities.h"
#include "chat/AnswerActivity.h"
#include "chat/QuizCardJson.h"
#include "chat/StreamRevealController.h"
#include "chat/ToolActivityText.h"
#include "quiz/QuizXMLParser.h"
#include "platform/markdown/MarkdownRenderer.h"

#include <QElapsedTimer>
#include <QSignalBlocker>
#include <QTimer>

#include <array>
#include <atomic>
#include <cstdio>

namespace vesk {

using agent::Turn;

// What is kept for one turn between updates. Entries are held by shared_ptr, so setTurns can carry
// them from the old map to the new one and a delayed callback can hold a weak reference.
struct ChatTranscriptModel::Entry
{
    Turn turn;
    std::unique_ptr<StreamRevealController> reveal;
    // The thinking disclosure: shown since thinkingStart; the seconds are
    // fixed once it is no longer in progress.
    bool thinkingShown = false;
    // The state at the last refresh; the step from true to false is what fixes thinkingSeconds.
    bool thinkingInProgress = false;
    double thinkingStart = 0;
    qint64 thinkingSeconds = 1;
    bool thinkingExpanded = false;
    bool toolsExpanded = false;
    bool copied = false;
    // Derived from the turn when it changes, not at every reveal frame.
    QJsonValue tools;
    QJsonArray decks;
    // An array once a finished answer holds quiz markup, otherwise null. makeRow tests for the
    // array to choose between segments and blocks.
    QJsonValue segments;
    // Keyed by call id. Each state holds the cards converted so far and the scanner, so a growing
    // call is not converted from its start at every update.
    std::map<QString, ToolDeckState> toolDecks;
    // The stamps of the decks in `decks`; the revision moves when they
    // change. A row built at the same revision holds the same decks, so
    // they need no comparing (a deck of 200 cards is most of a row).
    std::vector<quint64> deckStamps;
    quint64 decksRevision = 0;
    // Starts at the largest value while decksRevision starts at 0, so the decks do not count as
    // known before a row has been sent.
    quint64 rowDecksRevision = ~quint64(0); // of the row last sent
    // The text's blocks, kept across reveal frames: a frame parses only the
    // text's end.
    markdown::BlockCache blocks;
};

namespace {

// Red, green and blue are written as 0 to 255 and alpha as a fraction with three decimals: an
// alpha of 128 gives 128 / 255, "0.502". QString::arg writes a point here whatever the locale, as
// CSS needs.
QString cssColor(const QColor &c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

// Renders without a block cache, which suits segments: they are made from finished text, not at
// every reveal frame.
QJsonArray htmlBlocks(const QString &markdown)
{
    QJsonArray blocks;
    if (!markdown.isEmpty()) {
        for (const QString &block : markdown::renderBlocks(markdown))
            blocks.append(block);
    }
    return blocks;
}

// Rows equal; with decksKnownSame their "decks" are not compared.
bool sameRow(QJsonObject held, QJsonObject row, bool decksKnownSame)
{
    // Both objects are copies of the caller's, so taking the key out here changes neither the held
    // row nor the new one.
    if (decksKnownSame) {
        held.remove(QLatin1StringView("decks"));
        row.remove(QLatin1StringView("decks"));
    }
    return held == row;
}

QJsonObject deckJson(const QString &key, const QString &title, const QJsonArray &cards)
{
    return {{QStringLiteral("key"), key}, {QStringLiteral("title"), title}, {QStringLiteral("cards"), cards}};
}

} // namespace

ChatTranscriptModel::ChatTranscriptModel(QObject *parent)
    : ChatTranscriptModel([] { return std::make_unique<StreamRevealController>(); },
                          [] { return agent::SkillManager::shared().installedSkills(); }, parent)
{
}

// Stores the two sources and sets a default clock and delay, both kept as replaceable functions.
ChatTranscriptModel::ChatTranscriptModel(ControllerFactory controllers, SkillSource skills, QObject *parent)
    : QObject(parent), m_controllers(std::move(controllers)), m_skills(std::move(skills))
{
    // The timer is shared because a std::function must be copyable; the lambda keeps it alive. It
    // counts from construction, so only differences between two readings mean anything:
    // 1,500,000,000 ns reads as 1.5.
    auto started = std::make_shared<QElapsedTimer>();
    started->start();
    m_clock = [started] { return started->nsecsElapsed() / 1e9; };
    // The context object ties the callback to its receiver: Qt drops the shot if that object is
    // destroyed first.
    m_delay = [](int ms, QObject *context, std::function<void()> callback) {
        QTimer::singleShot(ms, context, std::move(callback));
    };
}

double ChatTranscriptModel::now() const
{
    return m_clock ? m_clock() : 0;
}

ChatTranscriptModel::~ChatTranscriptModel() = default;

// Takes the full list of turns and works out the difference itself. Entries are matched by id,
// unchanged turns are skipped, and ids no longer listed lose their entry, controller and row. Rows
// are built only after the new map is in place.
void ChatTranscriptModel::setTurns(const QList<Turn> &turns)
{
    QStringList order;
    QHash<QString, std::shared_ptr<Entry>> kept;
    QStringList touched;
    for (const Turn &turn : turns) {
        if (turn.role == Turn::Role::system)
            continue;
        const QString id = agent::uuidText(turn.id);
        if (kept.contains(id))
            continue; // a repeated id shows once
        order.append(id);
        // Null for an id not seen before, which sends it into the creation branch.
        std::shared_ptr<Entry> entry = m_entries.value(id);
        const bool streamingAnswer = turn.role == Turn::Role::assistant && turn.isStreaming;
        if (!entry) {
            entry = std::make_shared<Entry>();
            entry->turn = turn;
            entry->reveal = m_controllers();
            StreamRevealController *reveal = entry->reveal.get();
            connect(reveal, &StreamRevealController::displayedContentChanged, this, [this, id] { rebuild(id); });
            connect(reveal, &StreamRevealController::isAnimatingChanged, this, [this, id] { rebuild(id); });
            // The entry is not in m_entries yet, so a rebuild started by a signal could not find
            // it. The signals stay blocked to the end of this branch, and the first row is built
            // through touched below.
            QSignalBlocker quiet(reveal);
            if (streamingAnswer)
                reveal->ingest(turn.content);
            else
                reveal->reset(turn.content);
            refreshActivity(*entry);
            kept.insert(id, entry);
            touched.append(id);
            continue;
        }
        kept.insert(id, entry);
        // A copy, since entry->turn is overwritten next while the checks below still need the old
        // text and streaming flag.
        const Turn old = entry->turn;
        if (old == turn)
            continue;
        entry->turn = turn;
        touched.append(id);
        // Comes before the controller calls: a signal they emit rebuilds the row at once, and that
        // row should already hold the new tools, decks and segments.
        refreshActivity(*entry);
        // The end of a stream goes to finish even when the last update brought no new text.
        // Otherwise only changed text reaches the controller: ingest while an answer streams,
        // reset for text that is replaced outright.
        const bool ended = old.isStreaming && !turn.isStreaming;
        // Signals from the controller rebuild the row; the explicit rebuild
        // below covers changes the controller does not see.
        if (ended)
            entry->reveal->finish(turn.content);
        else if (old.content != turn.content) {
            if (streamingAnswer)
                entry->reveal->ingest(turn.content);
            else
                entry->reveal->reset(turn.content);
        }
    }
    QStringList removed;
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (!kept.contains(it.key()))
            removed.append(it.key());
    }
    // Must precede the rebuild loop, because rebuild looks the id up in m_entries and does nothing
    // for one it cannot find.
    m_entries = std::move(kept);
    for (const QString &id : removed)
        m_rows.remove(id);
    // Compared before m_order is overwritten. Added, removed and moved turns all make the lists
    // differ; changed content alone does not.
    const bool orderMoved = order != m_order;
    m_order = order;
    for (const QString &id : touched)
        rebuild(id);
    // Emitted last, so that rows() already has a row for each new id when a receiver asks. A
    // removed row has no signal of its own: it shows by its id missing here.
    if (orderMoved)
        emit orderChanged(m_order);
}

QJsonArray ChatTranscriptModel::rows() const
{
    QJsonArray out;
    for (const QString &id : m_order)
        out.append(m_rows.value(id));
    return out;
}

// The entry owns the controller, so the pointer holds only until setTurns drops that id. Null for
// an unknown id.
StreamRevealController *ChatTranscriptModel::controller(const QString &id) const
{
    const auto entry = m_entries.value(id);
    return entry ? entry->reveal.get() : nullptr;
}

// The single place that stores and emits a row. Callers may ask for it freely, since an equal row
// ends here without a signal.
void ChatTranscriptModel::rebuild(const QString &id)
{
    const auto entry = m_entries.value(id);
    if (!entry)
        return;
    QJsonObject row = makeRow(*entry);
    const auto held = m_rows.constFind(id);
    if (held != m_rows.cend() && sameRow(*held, row, entry->rowDecksRevision == entry->decksRevision))
        return;
    // Row and revision are stored together and before the signal, so a receiver that calls rows()
    // sees the new row and the next comparison knows which decks it holds.
    m_rows.insert(id, row);
    entry->rowDecksRevision = entry->decksRevision;
    emit rowChanged(id, row);
}

// Thumbnails are made for one pixel ratio, so a new ratio empties the cache and rebuilds the rows
// with attachments. Zero, negative and practically equal ratios are ignored, which spares the
// images from being made again.
void ChatTranscriptModel::setThumbnailPixelRatio(qreal ratio)
{
    if (ratio <= 0 || qFuzzyCompare(ratio, m_thumbnailRatio))
        return;
    m_thumbnailRatio = ratio;
    m_thumbnails.clear();
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        if (!it.value()->turn.attachments.isEmpty())
            rebuild(it.key());
    }
}

QJsonArray ChatTranscriptModel::attachmentCards(const Turn &turn) const
{
    // Card content is 150 wide less 6 on each side.
    constexpr qreal thumbnailWidth = kFannedCardWidth - 12;
    constexpr qreal thumbnailHeight = 30;
    QJsonArray cards;
    const int count = int(turn.attachments.size());
    for (int i = 0; i < count; ++i) {
        const agent::TurnAttachment &attachment = turn.attachments.at(i);
        // The cache outlives the row, as a row is rebuilt far more often than its attachments
        // change. An attachment without a thumbnail is stored as an empty string, so it is not
        // tried again at each rebuild.
        auto cached = m_thumbnails.constFind(attachment.id);
        if (cached == m_thumbnails.cend())
            cached = m_thumbnails.insert(attachment.id, attachmentThumbnailDataUrl(attachment, thumbnailWidth,
                                                                                   thumbnailHeight, m_thumbnailRatio)
                                                            .value_or(QString()));
        // The place depends on the index and on the count, so adding one attachment can shift the
        // others.
        const FannedCardPlacement place = fannedCardPlacement(i, count);
        QJsonObject card{
            {QStringLiteral("id"), agent::uuidText(attachment.id)},
            {QStringLiteral("label"), attachment.label},
            {QStringLiteral("icon"), symbolUrl(attachmentSymbol(attachment))},
            {QStringLiteral("rotation"), place.rotationDegrees},
            {QStringLiteral("dx"), place.offsetX},
            {QStringLiteral("dy"), place.offsetY},
            {QStringLiteral("z"), place.stackOrder},
            {QStringLiteral("delay"), place.entranceDelaySeconds},
        };
        // A thumbnail wins over text. A card with neither has just its label and icon to show.
        if (!cached.value().isEmpty())
            card.insert(QStringLiteral("thumbnail"), cached.value());
        else if (attachment.type == agent::TurnAttachment::AttachmentType::textSelection && attachment.textContent)
            card.insert(QStringLiteral("text"), *attachment.textContent);
        cards.append(card);
    }
    return cards;
}

// Puts the row together from the turn, the revealed text and the parts refreshActivity prepared.
// The entry is not const because rendering updates its block cache. refreshActivity must have run
// for the present turn, or tools, decks and segments belong to the previous one.
QJsonObject ChatTranscriptModel::makeRow(Entry &entry) const
{
    const Turn &turn = entry.turn;
    const bool assistant = turn.role == Turn::Role::assistant;
    // The reveal can still be running after the stream has ended; the row stays live until both
    // are over.
    const bool animating = entry.reveal->isAnimating();
    const bool live = assistant && isLive(turn, animating);
    const QString text = displayText(turn, entry.reveal->displayedContent(), live);
    const bool visible = hasVisibleContent(turn, text, live);

    // A complete answer with quiz markup shows its segments instead.
    const bool quizSegments = assistant && !turn.isStreaming && !animating && entry.segments.isArray();
    // Stays empty when segments are shown, since they already hold the answer's text and it would
    // otherwise appear twice.
    QJsonArray blocks;
    if (!quizSegments && !text.isEmpty()) {
        for (const QString &block : entry.blocks.render(text))
            blocks.append(block);
    }
    QJsonObject row{
        {QStringLiteral("id"), agent::uuidText(turn.id)},
        {QStringLiteral("role"), assistant ? QStringLiteral("assistant") : QStringLiteral("user")},
        {QStringLiteral("blocks"), blocks},
        {QStringLiteral("live"), live},
        {QStringLiteral("content"), visible},
        {QStringLiteral("cursor"), live && visible},
        {QStringLiteral("actions"), showsActionRow(turn, animating, text)},
        {QStringLiteral("error"), turn.error ? QJsonValue(*turn.error) : QJsonValue()},
    };
    if (assistant) {
        const bool hasThinking = turn.thinking && !turn.thinking->isEmpty();
        if (hasThinking) {
            // Thinking counts as in progress until the first text of the answer arrives.
            // refreshActivity uses the same condition, so the label changes together with the
            // fixed number of seconds.
            const bool inProgress = turn.isStreaming && turn.content.isEmpty();
            QJsonObject thinking{
                {QStringLiteral("streaming"), inProgress},
                {QStringLiteral("expanded"), entry.thinkingExpanded},
                {QStringLiteral("label"), inProgress ? tr("Thinking...")
                                                     : tr("Thought for %1s").arg(entry.thinkingSeconds)},
                {QStringLiteral("chevron"), symbolUrl(namedSymbol(u"chevron.right"))},
            };
            // The text only while unfolded: it can be long.
            if (entry.thinkingExpanded)
                thinking.insert(QStringLiteral("text"), *turn.thinking);
            row.insert(QStringLiteral("thinking"), thinking);
        } else {
            // An explicit null, so the key is there whether or not the turn has thinking.
            row.insert(QStringLiteral("thinking"), QJsonValue::Null);
        }
        row.insert(QStringLiteral("tools"), entry.tools);
        row.insert(QStringLiteral("decks"), entry.decks);
        row.insert(QStringLiteral("segments"), quizSegments ? entry.segments : QJsonValue(QJsonValue::Null));
        row.insert(QStringLiteral("copied"), entry.copied);
        row.insert(QStringLiteral("canPlay"), m_readAloud);
        // With nothing playing m_playingId is empty, and an empty optional equals no id.
        row.insert(QStringLiteral("playing"), m_readAloud && m_playingId == agent::uuidText(turn.id));
        row.insert(QStringLiteral("canSave"), m_canSave);
    } else {
        // Asked for at each rebuild of a user row, so a changed skill icon shows the next time
        // that row is made. Without a source the list is empty and the default icon is used.
        const std::vector<agent::Skill> skills = m_skills ? m_skills() : std::vector<agent::Skill>{};
        QJsonArray chips;
        for (const QString &name : skillNames(turn))
            chips.append(QJsonObject{{QStringLiteral("name"), name},
                                     {QStringLiteral("icon"), symbolUrl(skillIcon(name, skills))}});
        QJsonArray refs;
        for (const ReferencedDocument &doc : referencedDocuments(turn))
            refs.append(QJsonObject{{QStringLiteral("title"), doc.title},
                                    {QStringLiteral("icon"), symbolUrl(doc.symbolName)}});
        row.insert(QStringLiteral("skills"), chips);
        row.insert(QStringLiteral("refs"), refs);
        if (!turn.attachments.isEmpty())
            row.insert(QStringLiteral("attachments"), attachmentCards(turn));
    }
    if (!turn.error)
        row.insert(QStringLiteral("error"), QJsonValue::Null);
    else
        row.insert(QStringLiteral("errorIcon"), symbolUrl(namedSymbol(u"exclamationmark.triangle.fill")));
    return row;
}

// Recomputes what depends on the turn but not on the reveal: the thinking time, the tool group,
// the decks and the quiz segments. setTurns calls it for new and changed turns, which keeps this
// work out of the reveal frames. Turns of other roles have none of these parts.
void ChatTranscriptModel::refreshActivity(Entry &entry)
{
    const Turn &turn = entry.turn;
    if (turn.role != Turn::Role::assistant)
        return;
    // Thinking: counted from the moment the disclosure shows.
    const bool hasThinking = turn.thinking && !turn.thinking->isEmpty();
    const bool inProgress = turn.isStreaming && turn.content.isEmpty();
    // Clearing the flag makes thinking that appears again later start a new measurement.
    if (!hasThinking) {
        entry.thinkingShown = false;
    } else if (!entry.thinkingShown) {
        entry.thinkingShown = true;
        entry.thinkingStart = now();
        entry.thinkingInProgress = inProgress;
        // A turn first seen with its thinking already over, such as one loaded from storage, has
        // no measured start, so the seconds are estimated from the text.
        if (!inProgress)
            entry.thinkingSeconds = thinking::estimatedSeconds(*turn.thinking);
    } else {
        // Measured once, on the step out of progress. If thinking appeared at 12.0 and the first
        // text came at 17.0, the helper gets those two readings; later updates leave the result
        // alone.
        if (entry.thinkingInProgress && !inProgress)
            entry.thinkingSeconds = thinking::elapsedSeconds(entry.thinkingStart, now());
        entry.thinkingInProgress = inProgress;
    }

    QList<agent::ToolUseRecord> calls;
    QJsonArray decks;
    std::vector<quint64> stamps;
    std::map<QString, ToolDeckState> kept;
    for (const agent::ToolUseRecord &use : turn.toolUses) {
        // Calls are split here: "quiz_cards" becomes a deck of its own, and the rest go into the
        // tool group.
        if (use.name != QLatin1String("quiz_cards")) {
            calls.append(use);
            continue;
        }
        auto found = entry.toolDecks.find(use.id);
        // Moved rather than copied, so the arrays inside are not shared with the old map and can
        // grow in place.
        ToolDeckState state = found != entry.toolDecks.end() ? std::move(found->second) : ToolDeckState();
        const QJsonValue deck = updateToolDeck(state, use);
        // A call without cards yet yields null and adds no deck, but its state is kept below so
        // that the scan goes on from there.
        if (deck.isObject()) {
            decks.append(deck);
            stamps.push_back(state.stamp);
        }
        kept.emplace(use.id, std::move(state));
    }
    // Replacing the whole map drops the states of calls the turn no longer has.
    entry.toolDecks = std::move(kept);
    entry.tools = toolGroupJson(calls, entry.toolsExpanded, turn.isStreaming);
    entry.decks = decks;
    // Comparing a few numbers stands in for comparing the cards. If the stamps go from {4, 7} to
    // {4, 9}, the second deck has changed and the revision moves by one; a deck added, removed or
    // moved shows as well.
    if (stamps != entry.deckStamps) {
        entry.deckStamps = std::move(stamps);
        ++entry.decksRevision;
    }

    // Reset first, so text that loses its markup or streams again does not keep old segments.
    entry.segments = QJsonValue::Null;
    if (!turn.isStreaming && QuizXMLParser::containsQuizMarkup(turn.content)) {
        QJsonArray segments;
        const QList<QuizXMLParser::ContentSegment> parsed = QuizXMLParser::parse(turn.content);
        for (qsizetype i = 0; i < parsed.size(); ++i) {
            // The key holds the index in the parse result: "seg:2" for the third segment,
            // "seg:2:0" for the first card of a deck there. quizCard parses the same text again
            // and relies on the same numbering.
            const QString key = QStringLiteral("seg:%1").arg(i);
            const auto &segment = parsed[i];
            if (const QString *text = segment.textValue()) {
                segments.append(QJsonObject{{QStringLiteral("kind"), QStringLiteral("text")},
                                            {QStringLiteral("key"), key},
                                            {QStringLiteral("blocks"), htmlBlocks(*text)}});
            } else if (const QuizContent *card = segment.quizValue()) {
                segments.append(QJsonObject{{QStringLiteral("kind"), QStringLiteral("quiz")},
                                            {QStringLiteral("key"), key},
                                            {QStringLiteral("card"), cardJson(*card, key)}});
            } else if (const QuizDeck *deck = segment.deckValue()) {
                QJsonArray cards;
                for (qsizetype c = 0; c < deck->cards.size(); ++c)
                    cards.append(cardJson(deck->cards[c], key + QStringLiteral(":%1").arg(c)));
                QJsonObject json = deckJson(key, deck->title, cards);
                json.insert(QStringLiteral("kind"), QStringLiteral("deck"));
                segments.append(json);
            }
        }
        entry.segments = segments;
    }
}

// Brings one call's deck up to date and returns it, or null while it has no cards. Until "cards"
// is an array, the cards come from the text in "_partial"; after that they are converted from the
// array. The state carries the cards, the scanner and the finished JSON from one update to the
// next, and its stamp moves only when the deck changes.
QJsonValue ChatTranscriptModel::updateToolDeck(ToolDeckState &state, const agent::ToolUseRecord &use)
{
    // This runs on every update of a streaming call: the inputs are found in
    // one walk (a call has two or three), the new cards are converted once,
    // and the deck is only touched when something in it changed.
    const ai::JSONValue *cardsValue = nullptr;
    const ai::JSONValue *partialValue = nullptr;
    const ai::JSONValue *titleValue = nullptr;
    const auto &values = use.input.values;
    // For a few inputs the walk compares keys in place, without making a QString for each name;
    // for more, three lookups take over. Both ways set the same three pointers, which stay null
    // for missing inputs.
    if (values.size() <= 8) {
        for (const auto &[key, value] : values) {
            if (key == QLatin1StringView("cards"))
                cardsValue = &value;
            else if (key == QLatin1StringView("_partial"))
                partialValue = &value;
            else if (key == QLatin1StringView("title"))
                titleValue = &value;
        }
    } else {
        const auto find = [&values](const QString &key) {
            const auto it = values.find(key);
            return it != values.end() ? &it->second : nullptr;
        };
        cardsValue = find(QStringLiteral("cards"));
        partialValue = find(QStringLiteral("_partial"));
        titleValue = find(QStringLiteral("title"));
    }
    // A "cards" value of another kind does not count as complete, so the partial text is still
    // used.
    const bool complete = cardsValue && cardsValue->asArray();
    const qsizetype before = state.count;
    bool changed = complete != state.complete;
    QString keyPrefix; // made when the first card needs it
    const auto cardKey = [&keyPrefix, &use](qsizetype i) {
        if (keyPrefix.isEmpty())
            keyPrefix = QStringLiteral("tool:") + use.id + u':';
        return keyPrefix + QString::number(i);
    };
    if (complete) {
        // The cards are converted once, on the step from partial to complete. Later updates with
        // the array in place go straight on to the title.
        if (!state.complete) {
            state.json = QJsonValue();
            state.deck = QJsonObject();
            state.cards = QJsonArray();
            // In the call's order; a card that does not read says why, in
            // its place (the others keep the keys the saver reads them by).
            qsizetype read = 0;
            // Two counters: position counts every element, read only the cards that convert. For a
            // good, a bad and a good card of call x, the keys are "tool:x:0",
            // "tool:x:unreadable:2" and "tool:x:1".
            qsizetype position = 0;
            for (const ai::JSONValue &element : *cardsValue->asArray()) {
                ++position;
                // An element that is not an object gets no card, though it has already moved
                // position.
                if (element.kind() != ai::JSONValue::Kind::Object)
                    continue;
                try {
                    const QuizContent card = QuizContent::fromJsonObject(element.toJson().toObject());
                    state.cards.append(cardJson(card, cardKey(read++)));
                } catch (const QuizContentError &e) {
                    state.cards.append(unreadableCardJson(QStringLiteral("tool:%1:unreadable:%2").arg(use.id).arg(position),
                                                          e.description()));
                }
            }
            state.count = state.cards.size();
            state.complete = true;
            state.scanner = PartialQuizCardScanner();
        }
    } else {
        state.complete = false;
        const QString *partialText = partialValue ? partialValue->asString() : nullptr;
        // Declared out here because partialText may point into it and is used until the scan below
        // is done.
        std::optional<QString> partialOther; // a partial that is not a string: its text form
        if (!partialText && partialValue && (partialOther = partialValue->scalarString()))
            partialText = &*partialOther;
        // Sets changed as well: after a restart the new count can equal the old one, and the count
        // alone would then hide that the cards were replaced.
        const auto startOver = [&state, &changed] {
            state.cards = QJsonArray();
            state.count = 0;
            changed = true;
        };
        // Only the page form of the cards is kept: the cards themselves are
        // read again from the call when one is saved.
        const auto closed = [&](qsizetype index, QuizContent &&card) {
            if (index < state.count)
                startOver(); // the text was read again from its start
            if (state.count == before && !changed) {
                // The deck holds the array: let go of it so that the array
                // grows in place unless someone else holds the last deck.
                state.json = QJsonValue();
                state.deck.remove(QLatin1StringView("cards"));
            }
            // Plain texts while the call streams; the finished call sends them rich.
            state.cards.append(quizCardJson(card, cardKey(index), TextForm::plain));
            state.count = index + 1;
        };
        // The scanner gets the whole text so far and reports each newly closed card to the
        // callback. A total below the held count means those cards are no longer in the text. With
        // three held and no partial text, 0 < 3 clears them.
        const qsizetype total = partialText ? state.scanner.feedEach(*partialText, closed) : 0;
        if (total < state.count)
            startOver();
    }
    const QString *titleText = titleValue ? titleValue->asString() : nullptr;
    std::optional<QString> titleOther;
    // Other scalar titles are used in their text form, and values without one become an empty
    // title. titleOther owns the text that titleText then points to.
    if (titleValue && !titleText)
        titleText = &*(titleOther = titleValue->scalarString().value_or(QString()));
    // Gives the reference below something lasting to bind to when the call has no title.
    static const QString untitled;
    const QString &title = titleText ? *titleText : untitled;
    const bool retitled = state.title != title;
    if (retitled)
        state.title = title;
    // One counter for all decks of all models, so a number is not used twice and equal stamps mean
    // an unchanged deck. It is atomic because it is shared by the whole process.
    static std::atomic<quint64> stamps{0};
    // Emptying the deck as well makes the next card build it anew and take a fresh stamp.
    if (state.count == 0) {
        state.deck = QJsonObject();
        state.json = QJsonValue::Null;
    } else if (state.deck.isEmpty()) {
        state.deck = deckJson(QStringLiteral("tool:") + use.id, state.title, state.cards);
        state.json = state.deck;
        state.stamp = ++stamps;
    } else if (retitled || changed || state.count != before) {
        // The JSON value shares its data with state.deck. Letting go of it first allows the
        // inserts to change the deck in place instead of copying it.
        state.json = QJsonValue();
        if (retitled)
            state.deck.insert(QLatin1StringView("title"), state.title);
        if (changed || state.count != before)
            state.deck.insert(QLatin1StringView("cards"), state.cards);
        state.json = state.deck;
        state.stamp = ++stamps;
    }
    // When nothing changed, this is the value of the previous update with its stamp as it was.
    return state.json;
}

// Makes the folded list of ordinary tool calls, or null when there are none. The caller passes the
// turn's streaming flag as live, so a reveal still running after the stream does not keep the
// group running.
QJsonValue ChatTranscriptModel::toolGroupJson(const QList<agent::ToolUseRecord> &uses, bool expanded, bool live)
{
    if (uses.isEmpty())
        return QJsonValue::Null;
    QJsonArray records;
    for (const agent::ToolUseRecord &use : uses) {
        const toolgroup::StatusLook look = toolgroup::statusLook(use, live);
        records.append(QJsonObject{
            {QStringLiteral("id"), use.id},
            {QStringLiteral("text"), toolgroup::detailText(use)},
            {QStringLiteral("status"), agent::toRawValue(use.status)},
            {QStringLiteral("icon"), look.symbol.isEmpty() ? QString() : symbolUrl(look.symbol)},
            {QStringLiteral("color"), look.color.isValid() ? cssColor(look.color) : QString()},
            {QStringLiteral("bold"), look.bold},
        });
    }
    // Only an answer still going runs or waits: once it is over (stopped, or
    // read back after a restart) its unfinished calls read "Stopped".
    const bool running = live && (toolgroup::isRunning(uses) || toolgroup::isAwaitingApproval(uses));
    return QJsonObject{
        {QStringLiteral("running"), running},
        {QStringLiteral("phrase"), toolgroup::currentRunningText(uses)},
        {QStringLiteral("summary"), toolgroup::summaryText(uses)},
        {QStringLiteral("expanded"), expanded},
        {QStringLiteral("chevron"), symbolUrl(namedSymbol(u"chevron.right"))},
        {QStringLiteral("gear"), symbolUrl(namedSymbol(u"gearshape"))},
        {QStringLiteral("records"), records},
    };
}

// Leaves the text form at its default; only the streaming path in updateToolDeck asks for plain
// text.
QJsonObject ChatTranscriptModel::cardJson(const QuizContent &card, const QString &key)
{
    return quizCardJson(card, key);
}

void ChatTranscriptModel::toggleThinking(const QString &id)
{
    if (const auto entry = m_entries.value(id)) {
        entry->thinkingExpanded = !entry->thinkingExpanded;
        rebuild(id);
    }
}

void ChatTranscriptModel::toggleToolGroup(const QString &id)
{
    if (const auto entry = m_entries.value(id)) {
        entry->toolsExpanded = !entry->toolsExpanded;
        // The group's JSON was made in refreshActivity, and a rebuild alone would send the old
        // flag. Only this key is patched; the entry's own flag carries the choice into the next
        // refresh.
        if (entry->tools.isObject()) {
            QJsonObject tools = entry->tools.toObject();
            tools.insert(QStringLiteral("expanded"), entry->toolsExpanded);
            entry->tools = tools;
        }
        rebuild(id);
    }
}

bool ChatTranscriptModel::isThinkingExpanded(const QString &id) const
{
    const auto entry = m_entries.value(id);
    return entry && entry->thinkingExpanded;
}

bool ChatTranscriptModel::isToolGroupExpanded(const QString &id) const
{
    const auto entry = m_entries.value(id);
    return entry && entry->toolsExpanded;
}

// Marks the answer as copied for a while and returns its full text, also when the reveal has shown
// only part of it. Putting the text on the clipboard is left to the caller.
std::optional<QString> ChatTranscriptModel::copyAnswer(const QString &id)
{
    const auto entry = m_entries.value(id);
    if (!entry)
        return std::nullopt;
    entry->copied = true;
    rebuild(id);
    // Each click has its own reset; none is moved by a later click.
    std::weak_ptr<Entry> weak = entry;
    if (m_delay) {
        // With clicks at 0 s and 1 s the mark goes off at 1.5 s, and the second callback at 2.5 s
        // finds it off and does nothing. The weak reference covers an answer removed in the
        // meantime.
        m_delay(1500, this, [this, weak, id] {
            if (const auto e = weak.lock(); e && e->copied) {
                e->copied = false;
                rebuild(id);
            }
        });
    }
    return entry->turn.content;
}

void ChatTranscriptModel::setReadAloud(bool available, const std::optional<QString> &playingId)
{
    if (m_readAloud == available && m_playingId == playingId)
        return;
    m_readAloud = available;
    m_playingId = playingId;
    // Every row is made again, but rebuild emits only those that differ. When playback moves from
    // one answer to another, these are the two rows concerned.
    for (const QString &id : std::as_const(m_order))
        rebuild(id);
}

void ChatTranscriptModel::setCanSaveQuizCards(bool canSave)
{
    if (m_canSave == canSave)
        return;
    m_canSave = canSave;
    for (const QString &id : std::as_const(m_order))
        rebuild(id);
}

std::optional<agent::Turn> ChatTranscriptModel::turn(const QString &id) const
{
    const auto entry = m_entries.value(id);
    if (!entry)
        return std::nullopt;
    return entry->turn;
}

// Finds the card behind a key of a row by reading the turn again, since the row holds only the
// page's form of it. Unknown ids, malformed keys and indexes out of range give no card.
std::optional<QuizContent> ChatTranscriptModel::quizCard(const QString &id, const QString &key) const
{
    const auto entry = m_entries.value(id);
    if (!entry)
        return std::nullopt;
    const QStringList parts = key.split(QLatin1Char(':'));
    bool ok = false;
    if (parts.size() >= 3 && parts.first() == QLatin1String("tool")) {
        const qsizetype index = parts.last().toLongLong(&ok);
        // The call id may itself contain colons, so everything between the first and last part is
        // joined again: "tool:a:b:2" means call "a:b", card 2. The key of an unreadable card
        // yields an id ending in ":unreadable", which does not match its call.
        const QString call = parts.sliced(1, parts.size() - 2).join(QLatin1Char(':'));
        for (const agent::ToolUseRecord &use : entry->turn.toolUses) {
            if (use.id != call || use.name != QLatin1String("quiz_cards"))
                continue;
            const std::optional<QuizDeck> deck = deckFromToolUse(use);
            if (ok && deck && index >= 0 && index < deck->cards.size())
                return deck->cards[index];
        }
        return std::nullopt;
    }
    if ((parts.size() == 2 || parts.size() == 3) && parts.first() == QLatin1String("seg")) {
        const qsizetype index = parts[1].toLongLong(&ok);
        if (!ok || !QuizXMLParser::containsQuizMarkup(entry->turn.content))
            return std::nullopt;
        const QList<QuizXMLParser::ContentSegment> parsed = QuizXMLParser::parse(entry->turn.content);
        if (index < 0 || index >= parsed.size())
            return std::nullopt;
        // Two parts name a single card, three a card inside a deck. A key whose form does not fit
        // the segment found there gives nothing.
        if (parts.size() == 2) {
            if (const QuizContent *card = parsed[index].quizValue())
                return *card;
            return std::nullopt;
        }
        const qsizetype c = parts[2].toLongLong(&ok);
        const QuizDeck *deck = parsed[index].deckValue();
        if (ok && deck && c >= 0 && c < deck->cards.size())
            return deck->cards[c];
    }
    return std::nullopt;
}

bool ChatTranscriptModel::isLive(const Turn &turn, bool animating)
{
    return turn.isStreaming || animating;
}

// An answer shows the revealed text, with markdown that is still open closed while it is live, so
// a half-arrived "**bold" renders as bold. A user's text comes from the turn itself, stripped of
// skill markers and document references, which the row shows as chips. A lone "/" left after the
// markers counts as no text.
QString ChatTranscriptModel::displayText(const Turn &turn, const QString &revealed, bool live)
{
    if (turn.role == Turn::Role::assistant)
        return live ? closingOpenMarkdown(revealed) : revealed;
    const SkillMarkers markers = parseSkillMarkers(turn.content);
    if (!markers.names.isEmpty() && markers.remainder == QLatin1String("/"))
        return {};
    return parseReferencedDocuments(markers.remainder).remainder;
}

// Markers in the text come first; the "skill" entry of the metadata is used only when there are
// none.
QStringList ChatTranscriptModel::skillNames(const Turn &turn)
{
    if (turn.role != Turn::Role::user)
        return {};
    const SkillMarkers markers = parseSkillMarkers(turn.content);
    if (!markers.names.isEmpty())
        return markers.names;
    const auto skill = turn.metadata.constFind(QStringLiteral("skill"));
    if (skill != turn.metadata.cend())
        return {skill.value()};
    return {};
}

QList<ReferencedDocument> ChatTranscriptModel::referencedDocuments(const Turn &turn)
{
    if (turn.role != Turn::Role::user)
        return {};
    // Skill markers are removed before the references are read, in the same order as in
    // displayText, so what leaves the text is what appears in this list.
    return parseReferencedDocuments(parseSkillMarkers(turn.content).remainder).documents;
}

bool ChatTranscriptModel::hasVisibleContent(const Turn &turn, const QString &text, bool live)
{
    if (turn.role == Turn::Role::assistant) {
        if (!text.isEmpty())
            return true;
        // An answer that has just started counts as visible while empty, which lets makeRow set
        // its cursor. Once it has tool calls, their group shows instead.
        return live && turn.toolUses.isEmpty();
    }
    return !text.isEmpty() || !skillNames(turn).isEmpty() || !referencedDocuments(turn).isEmpty();
}

bool ChatTranscriptModel::showsActionRow(const Turn &turn, bool animating, const QString &text)
{
    return turn.role == Turn::Role::assistant && !turn.isStreaming && !animating && !text.isEmpty();
}

// Tells whether the chat needs a cursor of its own because the last turn shows no progress yet. A
// running tool, arrived text or arrived thinking each answer no; a streaming chat without turns,
// or whose last turn is not an answer, answers yes.
bool ChatTranscriptModel::showsStreamingCursor(bool chatStreaming, const QList<Turn> &turns)
{
    if (!chatStreaming)
        return false;
    if (turns.isEmpty())
        return true;
    const Turn &last = turns.last();
    if (last.role != Turn::Role::assistant)
        return true;
    for (const agent::ToolUseRecord &use : last.toolUses) {
        if (use.status == agent::ToolUseStatus::executing)
            return false;
    }
    if (!last.isStreaming)
        return true;
    if (!last.content.isEmpty())
        return false;
    return !last.thinking || last.thinking->isEmpty();
}

QString ChatTranscriptModel::skillIcon(const QString &name, const std::vector<agent::Skill> &skills)
{
    for (const agent::Skill &skill : skills) {
        // Id or name may match, in any case, and the first match in the list wins. A skill without
        // an icon gets the same symbol as an unknown one.
        if (skill.id.compare(name, Qt::CaseInsensitive) == 0 || skill.name.compare(name, Qt::CaseInsensitive) == 0)
            return skill.icon.isEmpty() ? namedSymbol(u"sparkles") : skill.icon;
    }
    return namedSymbol(u"sparkles");
}

QString ChatTranscriptModel::symbolUrl(const QString &symbolName)
{
    // A Qt resource path starts with ":/", so the prefix turns ":/a.svg" into the URL
    // "qrc:/a.svg".
    return QStringLiteral("qrc") + SymbolMap::shared().resourcePathFor(symbolName);
}

namespace {

// Debug lines of the link road: in the ui category, off unless that
// category's debug output is switched on.
void printLine(const QString &line) { qCDebug(loggingCategory(LogCategory::ui)).noquote() << line; }

QString optionalText(const std::optional<QString> &value)
{
    // The quotes keep an empty text apart from a missing one in the log.
    return value ? QStringLiteral("\"%1\"").arg(*value) : QStringLiteral("null");
}

} // namespace

QString ChatTranscriptModel::describe(const CitationAnchor &anchor)
{
    return QStringLiteral("CitationAnchor(page: %1, heading: %2, time: %3, text: %4)")
        .arg(anchor.page ? QString::number(*anchor.page) : QStringLiteral("null"), optionalText(anchor.heading),
             anchor.time ? QString::number(*anchor.time) : QStringLiteral("null"), optionalText(anchor.text));
}

// Sorts a clicked link into citation, external or refused, in that order. Citations are recognised
// only inside an answer; elsewhere such a link must pass the scheme test below. The outcome names
// the kind of link and is the same when the matching callback is empty.
ChatTranscriptModel::LinkOutcome ChatTranscriptModel::handleCitationLink(
    const QString &url, bool inAnswer, const std::function<void(const QString &, const CitationAnchor &)> &onOpenCitation,
    const std::function<void(const QUrl &)> &openExternal)
{
    printLine(QStringLiteral("[Citation] openURL fired: ") + url);
    if (inAnswer) {
        if (const auto parsed = parseCitationURL(url)) {
            printLine(QStringLiteral("[Citation] parsed citeKey=") + parsed->first + QStringLiteral(" anchor=")
                      + describe(parsed->second));
            if (onOpenCitation)
                onOpenCitation(parsed->first, parsed->second);
            return LinkOutcome::citation;
        }
    }
    // Only web and mail links leave the application: "vesklore:" would
    // import into the library, "file:" open local files.
    const QUrl parsedUrl(url, QUrl::StrictMode);
    // An invalid URL gets an empty scheme, which matches none of the names below and so ends as
    // refused.
    const QString scheme = parsedUrl.isValid() ? parsedUrl.scheme().toLower() : QString();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    const bool mail = scheme == QLatin1String("mailto");
    if ((web && !parsedUrl.host().isEmpty()) || mail) {
        printLine(QStringLiteral("[Citation] not a vesk:// URL, falling through to system"));
        if (openExternal)
            openExternal(parsedUrl);
        return LinkOutcome::external;
    }
    printLine(QStringLiteral("[Citation] refused link: ") + url);
    return LinkOutcome::refused;
}

} // namespace vesk
