/*
 * Shows the chat transcript as a web page and keeps it in step with the chat. Turns go from the
 * chat into a transcript model, whose row and order signals pass over a web channel to the page.
 * Clicks come back through the same bridge and become model calls, signals or calls to stored
 * callbacks. Messages to the page depend on the ready flag: the first full send carries style,
 * rows and list state in that order, and later changes go singly. While the page shows a sheet,
 * the view leaves its layout to cover the window, then returns to its old slot.
 */
#include "chat/views/ChatTranscriptView.h"

#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "chat/AnswerActivity.h"
#include "chat/ChatTranscriptModel.h"
#include "chat/ChatViewModel.h"
#include "chat/QuizCardJson.h"
#include "library/support/Preferences.h"
#include "web/views/VeskWebPage.h"
#include "web/views/WebApplication.h"
#include "web/views/WebProfile.h"
#include "quiz/QuizType.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMimeData>
#include <QBoxLayout>
#include <QEvent>
#include <QStackedWidget>
#include <QWebChannel>
#include <QWebEngineProfile>

namespace vesk {

namespace {

// The constructor's load and the navigation hook both use this one URL, so the hook's comparison
// matches exactly what is loaded.
const QUrl &pageUrl()
{
    static const QUrl url(QStringLiteral("qrc:/chat/transcript.html"));
    return url;
}

// Alpha goes out as a fraction with three decimals, not as 0 to 255: the opaque QColor(255, 149,
// 0) becomes "rgba(255, 149, 0, 1.000)".
QString cssColor(const QColor &c)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 3);
}

// The symbols of the quiz card views, by name.
QJsonObject quizIcons()
{
    // The key is the name as written below, while the picture is of whatever namedSymbol returns
    // for it, so the page looks icons up by the written name.
    QJsonObject icons;
    for (const char16_t *name :
         {u"checkmark.circle.fill", u"xmark.circle.fill", u"circle.inset.filled", u"circle", u"lightbulb", u"hand.tap",
          u"chevron.up", u"chevron.down", u"chevron.left", u"chevron.right", u"bookmark", u"bookmark.fill",
          u"square.and.arrow.down", u"checkmark", u"exclamationmark.triangle", u"arrow.up.left.and.arrow.down.right",
          u"rectangle.stack.fill"})
        icons.insert(QString::fromUtf16(name), ChatTranscriptModel::symbolUrl(namedSymbol(name)));
    // The quiz types' symbols share the same object; a name that is already there is replaced, not
    // doubled.
    for (const QuizType type : allQuizTypes)
        icons.insert(quizTypeSymbolName(type), ChatTranscriptModel::symbolUrl(quizTypeSymbolName(type)));
    return icons;
}

} // namespace

// The order matters: the bridge is registered and every signal connected before load() at the end,
// so the page's ready call cannot arrive unheard. The syncTurns() before it fills the model but
// sends nothing, because m_ready is still false.
ChatTranscriptView::ChatTranscriptView(ChatViewModel *chat, QWidget *parent)
    : QWebEngineView(web::webViewParent(parent)), m_chat(chat), m_model(new ChatTranscriptModel(this)),
      m_bridge(new ChatTranscriptBridge(this)), m_channel(new QWebChannel(this))
{
    QWebEngineProfile *profile =
        web::makeOffTheRecordProfile({QStringLiteral("qrc"), QStringLiteral("data")}, this);
    m_page = new web::VeskWebPage(profile, this);
    // Only the transcript itself may load, once, in the main frame.
    m_page->setNavigationHook([](const QUrl &url, QWebEnginePage::NavigationType type, bool isMainFrame) {
        // A clicked link is refused even when it names the transcript itself; the page reports
        // link clicks through the bridge instead.
        return isMainFrame && url == pageUrl() && type != QWebEnginePage::NavigationTypeLinkClicked;
    });
    m_page->setBackgroundColor(Qt::transparent);
    setPage(m_page);
    setContextMenuPolicy(Qt::NoContextMenu);

    m_channel->registerObject(QStringLiteral("bridge"), m_bridge);
    m_page->setWebChannel(m_channel);

    m_openExternal = [](const QUrl &url) { QDesktopServices::openUrl(url); };
    m_openCitation = [this](const QString &key, const CitationAnchor &anchor) {
        // m_chat is a QPointer, so a citation clicked after the chat is destroyed does nothing.
        if (m_chat)
            m_chat->openCitation(key, anchor);
    };

    // m_ready must be set before sendAll(), since sendStyle() and sendListState() return without
    // it. pageReady comes last, so its listeners run after the full list has been sent. A second
    // ready call from the page simply sends everything again.
    connect(m_bridge, &ChatTranscriptBridge::ready, this, [this] {
        m_ready = true;
        sendAll();
        emit pageReady();
    });
    // The openers are read from the members at click time, so one set later takes effect without a
    // new connection.
    connect(m_bridge, &ChatTranscriptBridge::linkClicked, this, [this](const QString &url, bool inAnswer) {
        (void)ChatTranscriptModel::handleCitationLink(url, inAnswer, m_openCitation, m_openExternal);
    });
    connect(m_bridge, &ChatTranscriptBridge::thinkingToggled, m_model, &ChatTranscriptModel::toggleThinking);
    connect(m_bridge, &ChatTranscriptBridge::toolsToggled, m_model, &ChatTranscriptModel::toggleToolGroup);
    connect(m_bridge, &ChatTranscriptBridge::copyClicked, this, [this](const QString &id) {
        // Without an answer to copy, the clipboard keeps what it had.
        if (const std::optional<QString> content = m_model->copyAnswer(id)) {
            // The stored Markdown, as the model wrote it, as plain text only.
            auto *data = new QMimeData;
            data->setText(*content);
            // The clipboard takes ownership of the data, so it is not deleted here.
            QGuiApplication::clipboard()->setMimeData(data);
        }
    });
    connect(m_bridge, &ChatTranscriptBridge::playbackClicked, this, [this](const QString &id) {
        // The row's state is read at the click. "playing" is tested first, so a row that is both
        // playing and playable stops; a row with neither flag emits nothing, because a missing
        // JSON value reads as false.
        const QJsonObject row = m_model->row(id);
        if (row.value(QStringLiteral("playing")).toBool())
            emit stopRequested();
        else if (row.value(QStringLiteral("canPlay")).toBool())
            emit playRequested(QUuid::fromString(id));
    });
    connect(m_bridge, &ChatTranscriptBridge::sheetShownChanged, this, &ChatTranscriptView::showSheet);
    // This and the answer hook below are callbacks, not signals, because the bridge methods that
    // call them must return a result to the page.
    m_bridge->saveCard = [this](const QString &id, const QString &key) {
        if (!m_saveQuizCard)
            return false;
        // The page passes only the two keys; the content that is saved comes from the model. False
        // covers both a card that was not found and a saver that failed.
        const std::optional<QuizContent> card = m_model->quizCard(id, key);
        return card && m_saveQuizCard(*card);
    };
    m_bridge->answer = [this](const QString &id, const QString &key, const QString &what, bool plain) {
        const std::optional<QuizContent> card = m_model->quizCard(id, key);
        return card ? quizCardAnswer(*card, what, plain ? TextForm::plain : TextForm::markdown) : QJsonValue();
    };
    // A change that arrives before the page is ready can be dropped: the model already holds it,
    // and sendAll() later sends all rows.
    connect(m_model, &ChatTranscriptModel::rowChanged, this, [this](const QString &, const QJsonObject &row) {
        if (m_ready)
            emit m_bridge->rowUpdated(row);
    });
    connect(m_model, &ChatTranscriptModel::orderChanged, this, [this](const QStringList &ids) {
        if (m_ready)
            emit m_bridge->orderChanged(QJsonArray::fromStringList(ids));
    });
    // Without a chat the page still loads and gets its style, but no list state is sent.
    if (chat) {
        connect(chat, &ChatViewModel::turnsChanged, this, &ChatTranscriptView::syncTurns);
        connect(chat, &ChatViewModel::isStreamingChanged, this, &ChatTranscriptView::sendListState);
        connect(chat, &ChatViewModel::researchActivityChanged, this, &ChatTranscriptView::sendListState);
    }
    // Preferences is shared and sends every key through one signal, so keys other than the two
    // font settings are filtered out here.
    connect(&Preferences::shared(), &Preferences::changed, this, [this](const QString &key) {
        if (key == prefkeys::globalFontSize || key == prefkeys::globalFontFamily)
            sendStyle();
    });
    // Set ahead of syncTurns(), so no turn enters the model before the ratio is known.
    m_model->setThumbnailPixelRatio(devicePixelRatioF());
    syncTurns();
    load(pageUrl());
}

// Moves the view between its home and the top of the window. m_sheetHome is both the saved home
// and the open flag that isShowingSheet() reads, so it is set on opening and cleared on closing.
void ChatTranscriptView::showSheet(bool shown)
{
    QWidget *top = window();
    // A repeated call must stop here: opening twice would save the window as the home and lose the
    // real one. A view that has no parent, or is itself the window, has nothing to cover.
    if (shown == isShowingSheet() || (shown && (!top || top == this || !parentWidget())))
        return;
    if (shown) {
        // Out of its place (a stack or a box layout) and over the window.
        m_sheetHome = parentWidget();
        // Clears what an earlier sheet left. The index stays -1 when the home is neither a stack
        // nor a box layout, and closing then only sets the parent again.
        m_sheetIndex = -1;
        m_sheetWasCurrent = false;
        if (auto *stack = qobject_cast<QStackedWidget *>(m_sheetHome.data())) {
            // Index and current state are read before removeWidget(), which would make the index
            // -1 and move the stack on to another page.
            m_sheetIndex = stack->indexOf(this);
            m_sheetWasCurrent = stack->currentWidget() == this;
            stack->removeWidget(this);
        } else if (auto *box = m_sheetHome->layout() ? qobject_cast<QBoxLayout *>(m_sheetHome->layout()) : nullptr) {
            // Hidden or not, the other items of the box keep their order, so this index is enough
            // to find the slot again.
            m_sheetIndex = box->indexOf(this);
            box->removeWidget(this);
        }
        // Its panel closed meanwhile (the tab went): the view goes with it.
        m_sheetHomeGone = connect(m_sheetHome.data(), &QObject::destroyed, this, &QObject::deleteLater);
        // setParent() hides a widget, hence the show() below. No layout manages the view here, so
        // its geometry is set by hand and eventFilter() follows the window's later resizes.
        setParent(top);
        setGeometry(top->rect());
        top->installEventFilter(this);
        raise();
        show();
        setFocus();
        return;
    }
    // While the sheet is open, the parent is the covered window. The filter has to come off before
    // the view moves back, when parentWidget() would name the home instead.
    if (QWidget *window = parentWidget())
        window->removeEventFilter(this);
    // The home is kept in a local because clearing the member is what marks the sheet as closed.
    // The destroyed connection belongs to the open sheet only.
    QWidget *home = m_sheetHome.data();
    m_sheetHome = nullptr;
    disconnect(m_sheetHomeGone);
    if (!home) {
        hide();
        return;
    }
    if (auto *stack = qobject_cast<QStackedWidget *>(home)) {
        // Inserting also makes the stack the parent again. A view taken from index 2 goes back to
        // 2, and an unknown -1 becomes 0.
        stack->insertWidget(std::max(m_sheetIndex, 0), this);
        // Inserting into a stack that has other pages does not select the view, so it is made
        // current only if it was so before.
        if (m_sheetWasCurrent)
            stack->setCurrentWidget(this);
    } else if (auto *box = home->layout() ? qobject_cast<QBoxLayout *>(home->layout()) : nullptr) {
        box->insertWidget(std::max(m_sheetIndex, 0), this);
    } else {
        setParent(home);
    }
    show();
}

bool ChatTranscriptView::eventFilter(QObject *watched, QEvent *event)
{
    // Only a resize of the covered window is acted on; the event still goes to the base filter,
    // whose result is returned.
    if (isShowingSheet() && watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWebEngineView::eventFilter(watched, event);
}

ChatTranscriptView::~ChatTranscriptView()
{
    // The page goes before its profile.
    setPage(nullptr);
    // Deleted by hand, because the QObject cleanup of children that follows does not know that the
    // page depends on the profile.
    delete m_page;
}

void ChatTranscriptView::setCitationOpener(std::function<void(const QString &, const CitationAnchor &)> opener)
{
    m_openCitation = std::move(opener);
}

// An unset callback gives false; calling an empty std::function would throw.
bool ChatTranscriptBridge::saveQuizCard(const QString &id, const QString &key)
{
    return saveCard && saveCard(id, key);
}

QVariant ChatTranscriptBridge::quizAnswer(const QString &id, const QString &key, const QString &what, bool plain)
{
    // As a variant: the channel sends a QJsonValue string as an empty list.
    return answer ? answer(id, key, what, plain).toVariant() : QVariant();
}

void ChatTranscriptView::setQuizCardSaver(std::function<bool(const QuizContent &)> saver)
{
    m_saveQuizCard = std::move(saver);
    // Passed on at every call, so an empty function turns saving off again.
    m_model->setCanSaveQuizCards(static_cast<bool>(m_saveQuizCard));
}

// Row changes reach the page through the model's signals. The list state is sent as well because
// the streaming cursor depends on the turns.
void ChatTranscriptView::syncTurns()
{
    if (m_chat)
        m_model->setTurns(m_chat->turns());
    sendListState();
}

void ChatTranscriptView::sendListState()
{
    if (!m_ready || !m_chat)
        return;
    const auto &activity = m_chat->researchActivity();
    // Each message carries the full state, not a difference. Without research activity the key is
    // still there, as an explicit null.
    emit m_bridge->listStateChanged(QJsonObject{
        {QStringLiteral("streaming"), m_chat->isStreaming()},
        {QStringLiteral("cursor"), ChatTranscriptModel::showsStreamingCursor(m_chat->isStreaming(), m_chat->turns())},
        {QStringLiteral("activity"), activity ? QJsonValue(*activity) : QJsonValue()},
        {QStringLiteral("activityIcon"), ChatTranscriptModel::symbolUrl(namedSymbol(u"sparkle.magnifyingglass"))},
    });
}

QJsonObject ChatTranscriptView::styleJson() const
{
    const QFont font = style::messageFont();
    const QColor window = palette().color(QPalette::Window);
    // Lightness runs from 0 to 255: a white window (255) is light, a grey of 30, 30, 30 (30) is
    // dark.
    const bool dark = window.lightness() < 128;
    // The family is quoted and followed by a generic fallback, as in "Georgia", serif.
    // pointSizeF() is -1 for a font sized in pixels, in which case pixelSize() is used.
    const QJsonObject vars{
        {QStringLiteral("--font-family"), QStringLiteral("\"%1\", %2").arg(font.family(), style::usesSerifDesign() ? QStringLiteral("serif") : QStringLiteral("sans-serif"))},
        // Points are device-independent pixels here; the style sets either.
        {QStringLiteral("--font-size"),
         QStringLiteral("%1px").arg(font.pointSizeF() > 0 ? font.pointSizeF() : qreal(font.pixelSize()))},
        {QStringLiteral("--text"), cssColor(style::primaryText())},
        {QStringLiteral("--secondary"), cssColor(style::secondaryText())},
        {QStringLiteral("--tertiary"), cssColor(style::tertiaryText())},
        {QStringLiteral("--accent"), cssColor(style::accent())},
        {QStringLiteral("--bubble"), cssColor(style::primary(0.06))},
        {QStringLiteral("--bar"), cssColor(style::primary(0.18))},
        {QStringLiteral("--red"), cssColor(style::systemRed())},
        {QStringLiteral("--orange"), cssColor(QColor(255, 149, 0))},
        {QStringLiteral("--code-bg"), cssColor(style::primary(0.05))},
        {QStringLiteral("--primary"), cssColor(style::primary())},
        {QStringLiteral("--green"), cssColor(style::systemGreen())},
        {QStringLiteral("--hover"), cssColor(style::primary(0.08))},
        {QStringLiteral("--card-bg"), cssColor(style::primary(0.04))},
        {QStringLiteral("--card-border"), cssColor(style::primary(0.12))},
        {QStringLiteral("--control-bg"), cssColor(palette().color(QPalette::Base))},
        {QStringLiteral("--sheet-bg"), cssColor(window)},
        {QStringLiteral("--separator"), cssColor(style::primary(0.1))},
    };
    // The streaming cursor's dot looks, one row per step of a turn.
    QJsonArray cursorTable;
    // Each dot is a bare array without names, so the page must read opacity, scale, glow opacity
    // and glow radius in exactly this order.
    for (const auto &step : cursor::lookTable()) {
        QJsonArray dots;
        for (const cursor::DotLook &look : step)
            dots.append(QJsonArray{look.opacity, look.scale, look.glowOpacity, look.glowRadius});
        cursorTable.append(dots);
    }
    return {{QStringLiteral("vars"), vars},
            {QStringLiteral("dark"), dark},
            {QStringLiteral("cursor"), QJsonObject{{QStringLiteral("table"), cursorTable},
                                                   {QStringLiteral("stepMs"), cursor::kStepMilliseconds}}},
            {QStringLiteral("icons"), QJsonObject{
                {QStringLiteral("copy"), ChatTranscriptModel::symbolUrl(namedSymbol(u"doc.on.doc"))},
                {QStringLiteral("copied"), ChatTranscriptModel::symbolUrl(namedSymbol(u"checkmark"))},
                {QStringLiteral("play"), ChatTranscriptModel::symbolUrl(namedSymbol(u"play.fill"))},
                {QStringLiteral("stop"), ChatTranscriptModel::symbolUrl(namedSymbol(u"stop.fill"))},
                {QStringLiteral("previous"), ChatTranscriptModel::symbolUrl(namedSymbol(u"chevron.left"))},
                {QStringLiteral("next"), ChatTranscriptModel::symbolUrl(namedSymbol(u"chevron.right"))},
                {QStringLiteral("quiz"), quizIcons()},
            }}};
}

void ChatTranscriptView::sendStyle()
{
    // Skipping this before the page is ready loses nothing, as sendAll() works the style out
    // afresh.
    if (m_ready)
        emit m_bridge->styleChanged(styleJson());
}

// The style goes first, so its variables are sent before the rows that use them. rowsReset is not
// guarded here, so callers must make sure that m_ready is set.
void ChatTranscriptView::sendAll()
{
    sendStyle();
    emit m_bridge->rowsReset(m_model->rows());
    sendListState();
}

void ChatTranscriptView::resend()
{
    if (m_ready)
        sendAll();
}

void ChatTranscriptView::changeEvent(QEvent *event)
{
    QWebEngineView::changeEvent(event);
    // The colours were sent to the page as fixed values, so it cannot follow a new palette until
    // they are sent again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        sendStyle();
}

} // namespace vesk
