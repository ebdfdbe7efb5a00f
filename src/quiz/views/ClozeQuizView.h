#pragma once

// A cloze card to practise: the text flows with every gap behind a
// placeholder; a click shows that gap's answer (every gap of the same id at
// once). The card's hint stays below while gaps remain hidden. Main thread.

#include "quiz/QuizContent.h"

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

class QLabel;

namespace vesk {

struct ClozeSegment
{
    enum class Kind { text, cloze };
    Kind kind = Kind::text;
    QString text;   // the run of text, or the gap's answer
    QString id;     // the gap id, for a gap
    bool operator==(const ClozeSegment &) const = default;
};

class ClozeGapView;

class ClozeQuizView final : public QWidget
{
    Q_OBJECT
public:
    ClozeQuizView(ClozeContent content, QSet<QString> revealed, QColor accent, QWidget *parent = nullptr);

    // The text cut at its gaps; positions count UTF-16 code units.
    [[nodiscard]] static QList<ClozeSegment> parseSegments(const QString &text);
    // Every gap opening in the text, an id used before included.
    [[nodiscard]] static int gapCount(const QString &text);

    // A click on a hidden gap of `id`.
    void reveal(const QString &id);

    [[nodiscard]] const QSet<QString> &revealed() const { return m_revealed; }
    [[nodiscard]] const QList<ClozeSegment> &segments() const { return m_segments; }
    // One widget per segment, in order: a QLabel for text, a ClozeGapView for a gap.
    [[nodiscard]] const QList<QWidget *> &segmentViews() const { return m_segmentViews; }
    [[nodiscard]] bool isHintShown() const;
    [[nodiscard]] QWidget *hintRow() const { return m_hintRow; }

private:
    void refresh();

    ClozeContent m_content;
    QSet<QString> m_revealed;
    QColor m_accent;
    QList<ClozeSegment> m_segments;
    QList<QWidget *> m_segmentViews;
    QWidget *m_hintRow = nullptr;
};

// One gap: the dashed "？？？" placeholder, or the answer on a tinted
// capsule that scales up from 0.6 while it fades in.
class ClozeGapView final : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal revealProgress READ revealProgress WRITE setRevealProgress)
public:
    ClozeGapView(QString id, QString answer, QColor accent, bool revealed, QWidget *parent = nullptr);

    [[nodiscard]] const QString &id() const { return m_id; }
    [[nodiscard]] bool isRevealed() const { return m_revealed; }
    void setRevealed(bool revealed);
    // What it shows now: the placeholder or the answer.
    [[nodiscard]] QString shownText() const;
    [[nodiscard]] qreal revealProgress() const { return m_progress; }
    void setRevealProgress(qreal progress);

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void clicked(const QString &id);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_id;
    QString m_answer;
    QColor m_accent;
    bool m_revealed;
    qreal m_progress;
};

} // namespace vesk
