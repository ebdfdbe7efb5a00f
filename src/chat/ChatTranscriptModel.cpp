#include "chat/ChatTranscriptModel.h"

#include "chat/ChatAttachmentPreview.h"

#include "VeskAgent/skills/SkillManager.h"
#include "app/common/SymbolMap.h"
#include "app/common/TextUtilities.h"
#include "chat/StreamRevealController.h"
#include "platform/markdown/MarkdownRenderer.h"

#include <QSignalBlocker>

#include <cstdio>

namespace vesk {

using agent::Turn;

struct ChatTranscriptModel::Entry
{
    Turn turn;
    std::unique_ptr<StreamRevealController> reveal;
};

ChatTranscriptModel::ChatTranscriptModel(QObject *parent)
    : ChatTranscriptModel([] { return std::make_unique<StreamRevealController>(); },
                          [] { return agent::SkillManager::shared().installedSkills(); }, parent)
{
}

ChatTranscriptModel::ChatTranscriptModel(ControllerFactory controllers, SkillSource skills, QObject *parent)
    : QObject(parent), m_controllers(std::move(controllers)), m_skills(std::move(skills))
{
}

ChatTranscriptModel::~ChatTranscriptModel() = default;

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
        std::shared_ptr<Entry> entry = m_entries.value(id);
        const bool streamingAnswer = turn.role == Turn::Role::assistant && turn.isStreaming;
        if (!entry) {
            entry = std::make_shared<Entry>();
            entry->turn = turn;
            entry->reveal = m_controllers();
            StreamRevealController *reveal = entry->reveal.get();
            connect(reveal, &StreamRevealController::displayedContentChanged, this, [this, id] { rebuild(id); });
            connect(reveal, &StreamRevealController::isAnimatingChanged, this, [this, id] { rebuild(id); });
            QSignalBlocker quiet(reveal);
            if (streamingAnswer)
                reveal->ingest(turn.content);
            else
                reveal->reset(turn.content);
            kept.insert(id, entry);
            touched.append(id);
            continue;
        }
        kept.insert(id, entry);
        const Turn old = entry->turn;
        if (old == turn)
            continue;
        entry->turn = turn;
        touched.append(id);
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
    m_entries = std::move(kept);
    for (const QString &id : removed)
        m_rows.remove(id);
    const bool orderMoved = order != m_order;
    m_order = order;
    for (const QString &id : touched)
        rebuild(id);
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

StreamRevealController *ChatTranscriptModel::controller(const QString &id) const
{
    const auto entry = m_entries.value(id);
    return entry ? entry->reveal.get() : nullptr;
}

void ChatTranscriptModel::rebuild(const QString &id)
{
    const auto entry = m_entries.value(id);
    if (!entry)
        return;
    QJsonObject row = makeRow(*entry);
    if (m_rows.value(id) == row)
        return;
    m_rows.insert(id, row);
    emit rowChanged(id, row);
}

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
        auto cached = m_thumbnails.constFind(attachment.id);
        if (cached == m_thumbnails.cend())
            cached = m_thumbnails.insert(attachment.id, attachmentThumbnailDataUrl(attachment, thumbnailWidth,
                                                                                   thumbnailHeight, m_thumbnailRatio)
                                                            .value_or(QString()));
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
        if (!cached.value().isEmpty())
            card.insert(QStringLiteral("thumbnail"), cached.value());
        else if (attachment.type == agent::TurnAttachment::AttachmentType::textSelection && attachment.textContent)
            card.insert(QStringLiteral("text"), *attachment.textContent);
        cards.append(card);
    }
    return cards;
}

QJsonObject ChatTranscriptModel::makeRow(const Entry &entry) const
{
    const Turn &turn = entry.turn;
    const bool assistant = turn.role == Turn::Role::assistant;
    const bool animating = entry.reveal->isAnimating();
    const bool live = assistant && isLive(turn, animating);
    const QString text = displayText(turn, entry.reveal->displayedContent(), live);
    const bool visible = hasVisibleContent(turn, text, live);

    QJsonArray blocks;
    if (!text.isEmpty()) {
        for (const QString &block : markdown::renderBlocks(text))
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
    if (!assistant) {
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
        row.insert(QStringLiteral("errorIcon"), symbolUrl(sfSymbol(u"exclamationmark.triangle.fill")));
    return row;
}

bool ChatTranscriptModel::isLive(const Turn &turn, bool animating)
{
    return turn.isStreaming || animating;
}

QString ChatTranscriptModel::displayText(const Turn &turn, const QString &revealed, bool live)
{
    if (turn.role == Turn::Role::assistant)
        return live ? closingOpenMarkdown(revealed) : revealed;
    const SkillMarkers markers = parseSkillMarkers(turn.content);
    if (!markers.names.isEmpty() && markers.remainder == QLatin1String("/"))
        return {};
    return parseReferencedDocuments(markers.remainder).remainder;
}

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
    return parseReferencedDocuments(parseSkillMarkers(turn.content).remainder).documents;
}

bool ChatTranscriptModel::hasVisibleContent(const Turn &turn, const QString &text, bool live)
{
    if (turn.role == Turn::Role::assistant) {
        if (!text.isEmpty())
            return true;
        return live && turn.toolUses.isEmpty();
    }
    return !text.isEmpty() || !skillNames(turn).isEmpty() || !referencedDocuments(turn).isEmpty();
}

bool ChatTranscriptModel::showsActionRow(const Turn &turn, bool animating, const QString &text)
{
    return turn.role == Turn::Role::assistant && !turn.isStreaming && !animating && !text.isEmpty();
}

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
        if (skill.id.compare(name, Qt::CaseInsensitive) == 0 || skill.name.compare(name, Qt::CaseInsensitive) == 0)
            return skill.icon.isEmpty() ? sfSymbol(u"sparkles") : skill.icon;
    }
    return sfSymbol(u"sparkles");
}

QString ChatTranscriptModel::symbolUrl(const QString &symbolName)
{
    return QStringLiteral("qrc") + SymbolMap::shared().resourcePathFor(symbolName);
}

namespace {

void printLine(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QString optionalText(const std::optional<QString> &value)
{
    return value ? QStringLiteral("\"%1\"").arg(*value) : QStringLiteral("nil");
}

} // namespace

QString ChatTranscriptModel::describe(const CitationAnchor &anchor)
{
    return QStringLiteral("CitationAnchor(page: %1, heading: %2, time: %3, text: %4)")
        .arg(anchor.page ? QString::number(*anchor.page) : QStringLiteral("nil"), optionalText(anchor.heading),
             anchor.time ? QString::number(*anchor.time) : QStringLiteral("nil"), optionalText(anchor.text));
}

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
