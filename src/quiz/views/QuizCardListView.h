#pragma once

// The active cards of one item, one section per card type in type order,
// each row with its preview, learning state, leech bolt and due text, and a
// context menu that suspends, regenerates or deletes the card.
//
// The list owns no data: a flat model mirrors the view model's grouped
// cards (section header rows between the card rows) and is rebuilt whenever
// the view model's card list changes. Rows are painted by a delegate, so
// only the rows in view cost anything. The leech threshold and the current
// time are read when a row is drawn; a change of the threshold setting
// repaints the list. Main thread.

#include "quiz/QuizCard.h"
#include "quiz/QuizClock.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QListView>
#include <QPointer>

class QMenu;

namespace vesk {

class Preferences;
class QuizCardsViewModel;

// The name and symbol of a card type in the list's section headers.
[[nodiscard]] QString quizTypeDisplayName(QuizType type);
[[nodiscard]] QString quizTypeSymbol(QuizType type);
// A wait as a list or a rating button shows it: "10 m", "5 h", "3d".
[[nodiscard]] QString quizWaitText(qint64 seconds);

// What one row shows, worked out from the card at the moment of drawing.
struct QuizCardRowPresentation
{
    QString preview;
    QString stateText;
    QColor stateColor;
    bool isLeech = false; // the bolt, and "Regenerate" in the menu
    QString dueText;      // "Due", "in Nd" or empty
    bool dueIsNow = false;
    bool operator==(const QuizCardRowPresentation &) const = default;
};

[[nodiscard]] QuizCardRowPresentation presentQuizCardRow(const QuizCard &card, qint64 leechThreshold,
                                                         const QDateTime &now);

// One entry of the flat list: a section header (no card) or a card row.
struct QuizCardListEntry
{
    QuizType type = QuizType::cloze;
    std::optional<QuizCard> card;
};

class QuizCardListModel final : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { EntryRole = Qt::UserRole + 1 };
    explicit QuizCardListModel(QObject *parent = nullptr);
    void setGroups(const QList<QPair<QuizType, QList<QuizCard>>> &groups);
    [[nodiscard]] int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex &index) const override;
    [[nodiscard]] const QuizCardListEntry &entry(int row) const { return m_entries.at(row); }

private:
    QList<QuizCardListEntry> m_entries;
};

class QuizCardListView final : public QListView
{
    Q_OBJECT
public:
    // `preferences`: where the leech threshold is read (the application's
    // store when none).
    explicit QuizCardListView(QuizCardsViewModel *quizCardsVM, QWidget *parent = nullptr,
                              Preferences *preferences = nullptr);

    [[nodiscard]] QuizCardListModel *listModel() const { return m_model; }
    // The section types in order.
    [[nodiscard]] QList<QuizType> sections() const;
    // The row of a card; -1 when it is not listed.
    [[nodiscard]] int rowOf(const QUuid &cardId) const;
    [[nodiscard]] QuizCardRowPresentation presentation(int row) const;
    [[nodiscard]] qint64 leechThreshold() const;
    // The context menu of a card row (none for a header row); the caller owns it.
    [[nodiscard]] QMenu *makeContextMenu(int row, QWidget *parent = nullptr);
    // Where "now" comes from when a row is drawn.
    void setClock(QuizClock clock);
    [[nodiscard]] QDateTime now() const { return m_clock(); }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void reload();
    QPointer<QuizCardsViewModel> m_viewModel;
    QPointer<Preferences> m_preferences;
    QuizCardListModel *m_model;
    QuizClock m_clock = systemQuizClock();
};

} // namespace vesk
