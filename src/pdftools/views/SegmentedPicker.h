#pragma once

// A titled row of exclusive segments ("Format:" PNG | JPEG | TIFF): the
// sheets' segmented pickers. One segment is always chosen; a click on
// another reports it. Main thread.

#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;
class QLabel;

namespace vesk {

class SegmentedPicker final : public QWidget
{
    Q_OBJECT
public:
    SegmentedPicker(const QString &title, const QStringList &segments, QWidget *parent = nullptr);

    [[nodiscard]] QString title() const;
    [[nodiscard]] QStringList segments() const { return m_segments; }
    [[nodiscard]] int currentIndex() const;
    // Chooses a segment without reporting it.
    void setCurrentIndex(int index);
    [[nodiscard]] QAbstractButton *segment(int index) const;
    // Clicks a segment as the user would.
    void choose(int index);

signals:
    void chosen(int index);

private:
    QLabel *m_title;
    QButtonGroup *m_group;
    QStringList m_segments;
};

} // namespace vesk
