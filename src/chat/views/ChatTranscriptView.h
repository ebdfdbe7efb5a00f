#pragma once

// The conversation as one web page: qrc:/chat/transcript.html in an
// off-the-record profile that loads nothing but "qrc:" and "data:", with a
// web channel object "bridge" through which the page gets its rows and
// hands back link clicks. The page never navigates and opens no windows.
//
// Rows come from a ChatTranscriptModel over the chat's turns; until the page
// says it is ready nothing is sent, then the whole list goes at once and
// after that only changed rows. Main thread.

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QUrl>
#include <QWebEngineView>

#include <QUuid>

#include <QJsonValue>

#include <functional>

class QWebChannel;

namespace vesk {

class ChatTranscriptModel;
class ChatViewModel;
class QuizContent;
struct CitationAnchor;

namespace web {
class VeskWebPage;
}

// The page's side of the channel.
class ChatTranscriptBridge final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    Q_INVOKABLE void pageReady() { emit ready(); }
    Q_INVOKABLE void openLink(const QString &url, bool inAnswer) { emit linkClicked(url, inAnswer); }
    Q_INVOKABLE void toggleThinking(const QString &id) { emit thinkingToggled(id); }
    Q_INVOKABLE void toggleTools(const QString &id) { emit toolsToggled(id); }
    Q_INVOKABLE void copyTurn(const QString &id) { emit copyClicked(id); }
    Q_INVOKABLE void togglePlayback(const QString &id) { emit playbackClicked(id); }
    // The page's full-screen deck opened or closed.
    Q_INVOKABLE void setSheetShown(bool shown) { emit sheetShownChanged(shown); }
    // Saves one card of a row through the panel's saver; true when saved.
    Q_INVOKABLE bool saveQuizCard(const QString &id, const QString &key);
    // One answer of a card, asked for when the user reveals, submits or
    // turns it (the page holds no answer before): see quizCardAnswer.
    Q_INVOKABLE QVariant quizAnswer(const QString &id, const QString &key, const QString &what, bool plain);

    std::function<bool(const QString &, const QString &)> saveCard;
    std::function<QJsonValue(const QString &, const QString &, const QString &, bool)> answer;

signals:
    // To the page.
    void rowsReset(const QJsonArray &rows);
    void rowUpdated(const QJsonObject &row);
    void orderChanged(const QJsonArray &ids);
    void listStateChanged(const QJsonObject &state);
    void styleChanged(const QJsonObject &style);
    // From the page.
    void ready();
    void linkClicked(const QString &url, bool inAnswer);
    void thinkingToggled(const QString &id);
    void toolsToggled(const QString &id);
    void copyClicked(const QString &id);
    void playbackClicked(const QString &id);
    void sheetShownChanged(bool shown);
};

class ChatTranscriptView final : public QWebEngineView
{
    Q_OBJECT
public:
    explicit ChatTranscriptView(ChatViewModel *chat, QWidget *parent = nullptr);
    ~ChatTranscriptView() override;

    [[nodiscard]] bool isPageReady() const { return m_ready; }
    [[nodiscard]] ChatTranscriptModel *transcript() const { return m_model; }
    [[nodiscard]] web::VeskWebPage *webPage() const { return m_page; }

    // Where web and mail links go (the desktop's opener by default).
    void setExternalOpener(std::function<void(const QUrl &)> opener) { m_openExternal = std::move(opener); }
    // Where citation links go (the chat's openCitation by default).
    void setCitationOpener(std::function<void(const QString &, const CitationAnchor &)> opener);

    // Saves a card of an answer (the panel's saver); without one, cards
    // offer no "Save".
    void setQuizCardSaver(std::function<bool(const QuizContent &)> saver);

    // Sends the whole list again; the page redraws every row.
    void resend();

    // While the page shows a deck full screen, the view lies over its
    // whole window (the page draws the sheet and its dimmed backdrop).
    [[nodiscard]] bool isShowingSheet() const { return m_sheetHome != nullptr; }

    // The style's variables as the page takes them: font, colours, dark.
    [[nodiscard]] QJsonObject styleJson() const;

signals:
    void pageReady();
    // The play button of an answer: to read it, or to stop reading it.
    void playRequested(const QUuid &turnId);
    void stopRequested();

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showSheet(bool shown);
    void syncTurns();
    void sendListState();
    void sendStyle();
    void sendAll();

    QPointer<ChatViewModel> m_chat;
    ChatTranscriptModel *m_model;
    ChatTranscriptBridge *m_bridge;
    QWebChannel *m_channel;
    web::VeskWebPage *m_page;
    bool m_ready = false;
    std::function<void(const QUrl &)> m_openExternal;
    std::function<void(const QString &, const CitationAnchor &)> m_openCitation;
    std::function<bool(const QuizContent &)> m_saveQuizCard;
    // Where the view goes back to when the sheet closes.
    QPointer<QWidget> m_sheetHome;
    int m_sheetIndex = -1;
    bool m_sheetWasCurrent = false;
    QMetaObject::Connection m_sheetHomeGone;
};

} // namespace vesk
