#pragma once

// A horizontal level meter of equal segments, 2 points apart, rounded at
// 1.5 points. Segment i is lit while i / segmentCount is below the level.
// While active, segments are green below 0.6 of the scale, yellow below
// 0.85 and red above, at full opacity when lit and 0.15 when not; an
// inactive meter draws every segment in the secondary colour at 0.14.
// Level changes animate linearly over 0.08 s. Main thread.

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>

namespace vesk {

class SegmentedLevelMeter final : public QWidget
{
    Q_OBJECT

public:
    explicit SegmentedLevelMeter(QWidget *parent = nullptr);

    [[nodiscard]] float level() const { return m_level; }
    // The level being drawn (on its way to level()).
    [[nodiscard]] float displayedLevel() const { return m_displayed; }
    [[nodiscard]] bool isActive() const { return m_active; }
    [[nodiscard]] int segmentCount() const { return m_segmentCount; }
    void setLevel(float level);
    void setActive(bool active);
    void setSegmentCount(int count);

    [[nodiscard]] static bool isLit(int index, int segmentCount, float level);
    [[nodiscard]] static int litCount(int segmentCount, float level);
    // The colour of segment index, its opacity in the alpha.
    [[nodiscard]] static QColor segmentColor(int index, int segmentCount, bool active, bool lit);

    static constexpr int animationMs = 80;

    [[nodiscard]] QSize sizeHint() const override { return {120, 8}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    float m_level = 0;
    float m_displayed = 0;
    bool m_active = false;
    int m_segmentCount = 12;
    QVariantAnimation m_animation;
};

} // namespace vesk
