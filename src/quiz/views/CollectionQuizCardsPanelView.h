#pragma once

// The quiz cards of whatever the library window lists: a user collection's
// own cards, else the cards of the listed items. Two tabs: Deck (new,
// learning and due counts, and Study Now, which reviews the item holding the
// first due card) and Browse (a lazy list of the cards; a press selects the
// card's item in the table). Changes no card.
//
// The cards are read once per load, synchronously on the catalogue's queue:
// when the panel is shown and when the sidebar's collection or tag changes,
// never for a search or a filter. A failed read is logged and gives no rows.
// The counts and the due marks compare with "now" when they are drawn; the
// "No Items" check and Study Now's item lookup read the store's current
// list. Main thread.

#include "library/model/LibraryItem.h"
#include "quiz/QuizCard.h"
#include "quiz/QuizClock.h"
#include "quiz/QuizSettings.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QListView>
#include <QPointer>
#include <QWidget>

#include <array>
#include <limits>
#include <optional>

class QAbstractButton;
class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace vesk {

class AppStateLink;
class CollectionPanelEmptyState;
class CollectionPanelHeader;
class LibraryStore;
class QuizCardService;

enum class CollectionQuizTab { deck, browse };
inline constexpr std::array<CollectionQuizTab, 2> allCollectionQuizTabs = {CollectionQuizTab::deck,
                                                                           CollectionQuizTab::browse};
[[nodiscard]] QString toRawValue(CollectionQuizTab tab);
[[nodiscard]] std::optional<CollectionQuizTab> collectionQuizTabFromRawValue(const QString &raw);

struct CollectionQuizCardRow
{
    QuizCard card;
    // The card's item title when that item is listed.
    std::optional<QString> itemTitle;
    // The card's id, upper-case UUID text.
    [[nodiscard]] QString identity() const;
    bool operator==(const CollectionQuizCardRow &) const = default;
};

// Pairs each card with the title of the first listed item whose id text
// equals the card's item id exactly. Linear in cards plus items.
[[nodiscard]] QList<CollectionQuizCardRow> collectionQuizCardRows(const QList<QuizCard> &cards,
                                                                  const QList<LibraryItem> &items);
// Not suspended and due at or before `now`.
[[nodiscard]] bool isCollectionCardDue(const QuizCard &card, const QDateTime &now);
// "<n> cards in <title>", the word "cards" for every count.
[[nodiscard]] QString collectionQuizSubtitle(qsizetype rows, const QString &title);

struct CollectionQuizCounts
{
    qint64 newCount = 0;
    qint64 learningCount = 0; // learning and relearning
    qint64 dueCount = 0;
    bool operator==(const CollectionQuizCounts &) const = default;
};
// Due counts new cards only up to `newAllowance` (the day's allowance, as
// the review's due list takes them).
[[nodiscard]] CollectionQuizCounts countCollectionQuizCards(const QList<CollectionQuizCardRow> &rows,
                                                            const QDateTime &now,
                                                            qint64 newAllowance = std::numeric_limits<qint64>::max());
// "Daily New Cards" less the new cards reviewed since local midnight; one read.
[[nodiscard]] qint64 quizNewCardAllowance(const QuizCardService &service, const QuizSettings &settings, const QDateTime &now);

// The Deck tab: three tiles and Study Now.
class CollectionQuizDeckView final : public QWidget
{
    Q_OBJECT
public:
    // `cardRows` is the panel's list, which outlives the view or is
    // released first (releaseRows). `context`: the object whose life
    // bounds Study Now's deferred step.
    CollectionQuizDeckView(AppStateLink *appState, const QList<CollectionQuizCardRow> *cardRows, QuizClock clock,
                           QObject *context, QWidget *parent = nullptr);
    // Forgets the rows (the panel is about to replace them); the view is on
    // its way out and shows nothing more.
    void releaseRows();
    [[nodiscard]] qint64 newCount() const;
    [[nodiscard]] qint64 learningCount() const;
    [[nodiscard]] qint64 dueCount() const;
    // None without rows or without a due card.
    [[nodiscard]] QAbstractButton *studyNowButton() const { return m_studyNow; }
    [[nodiscard]] CollectionPanelEmptyState *emptyState() const { return m_empty; }
    // The due text of the Study Now label: "(N due)".
    [[nodiscard]] QString studyNowDueText() const;
    void studyNow();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshCounts();
    QPointer<AppStateLink> m_appState;
    const QList<CollectionQuizCardRow> m_noRows;
    const QList<CollectionQuizCardRow> *m_rows;
    QuizClock m_clock;
    QPointer<QObject> m_context;
    CollectionQuizCounts m_shown;
    qint64 m_newAllowance = std::numeric_limits<qint64>::max();
    QList<QLabel *> m_countLabels;
    QAbstractButton *m_studyNow = nullptr;
    QLabel *m_studyNowDue = nullptr;
    CollectionPanelEmptyState *m_empty = nullptr;
};

class CollectionQuizCardListModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { RowRole = Qt::UserRole + 1 };
    explicit CollectionQuizCardListModel(QObject *parent = nullptr);
    void setRows(const QList<CollectionQuizCardRow> *rows);
    [[nodiscard]] int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] const CollectionQuizCardRow &row(int index) const { return m_rows->at(index); }

private:
    const QList<CollectionQuizCardRow> *m_rows = nullptr;
};

class CollectionQuizCardsPanelView final : public QWidget
{
    Q_OBJECT
public:
    CollectionQuizCardsPanelView(AppStateLink *appState, const QString &title, QWidget *parent = nullptr);

    [[nodiscard]] CollectionQuizTab tab() const { return m_tab; }
    void setTab(CollectionQuizTab tab);
    [[nodiscard]] const QList<CollectionQuizCardRow> &cardRows() const { return m_cardRows; }
    [[nodiscard]] const QString &title() const { return m_title; }
    // The host's new display name of the selection; nothing reloads.
    void setTitle(const QString &title);

    void loadCards();
    [[nodiscard]] bool isUserCollectionSelected() const;
    void selectCardItem(const CollectionQuizCardRow &row);

    // Where "now" comes from for the counts and the due marks.
    void setClock(QuizClock clock);
    // How many times the cards were loaded (each load makes at most one read).
    [[nodiscard]] int loadCount() const { return m_loads; }

    [[nodiscard]] CollectionPanelHeader *header() const { return m_header; }
    [[nodiscard]] QList<QAbstractButton *> tabButtons() const { return m_tabButtons; }
    // What the content area shows now: an empty state, the Browse list or the deck.
    [[nodiscard]] CollectionPanelEmptyState *emptyState() const;
    [[nodiscard]] QListView *browseList() const;
    [[nodiscard]] CollectionQuizDeckView *deckView() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    [[nodiscard]] LibraryStore *store() const;
    void refreshContent();
    QPointer<AppStateLink> m_appState;
    QString m_title;
    CollectionQuizTab m_tab = CollectionQuizTab::deck;
    QList<CollectionQuizCardRow> m_cardRows;
    QuizClock m_clock = systemQuizClock();
    int m_loads = 0;
    bool m_showsNoItems = false;
    CollectionPanelHeader *m_header = nullptr;
    QList<QAbstractButton *> m_tabButtons;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_content = nullptr;
    CollectionQuizCardListModel *m_listModel = nullptr;
};

} // namespace vesk
