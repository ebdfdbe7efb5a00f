#pragma once

// The quiz card views under test: springs that jump, and the views' delayed
// tasks held by a hand-run clock instead of real timers.

#include "quiz/views/QuizSpring.h"
#include "quiz/views/QuizViewStyles.h"

#include <gtest/gtest.h>

#include <QPointer>

#include <algorithm>
#include <functional>
#include <vector>

namespace quiz_card_views_test {

using namespace vesk;

// Tasks run when the clock passes their time, in time order; a task whose
// view is gone is dropped, as the real timer would.
class ManualDelays
{
public:
    void install()
    {
        setQuizDelayScheduler([this](QObject *context, int ms, std::function<void()> task) {
            m_tasks.push_back({QPointer<QObject>(context), m_now + ms, m_sequence++, std::move(task)});
        });
    }
    static void uninstall() { setQuizDelayScheduler({}); }

    void advance(int ms)
    {
        const qint64 until = m_now + ms;
        for (;;) {
            auto next = std::min_element(m_tasks.begin(), m_tasks.end(), [](const Task &a, const Task &b) {
                return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
            });
            if (next == m_tasks.end() || next->due > until)
                break;
            Task task = std::move(*next);
            m_tasks.erase(next);
            m_now = task.due;
            if (task.context)
                task.run();
        }
        m_now = until;
    }
    [[nodiscard]] size_t pending() const { return m_tasks.size(); }
    [[nodiscard]] qint64 now() const { return m_now; }

private:
    struct Task
    {
        QPointer<QObject> context;
        qint64 due;
        quint64 sequence;
        std::function<void()> run;
    };
    std::vector<Task> m_tasks;
    qint64 m_now = 0;
    quint64 m_sequence = 0;
};

class QuizCardViewsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setSpringTimeScale(0);
        delays.install();
    }
    void TearDown() override
    {
        ManualDelays::uninstall();
        setSpringTimeScale(1);
    }
    ManualDelays delays;
};

template <class Param>
class QuizCardViewsTable : public QuizCardViewsFixture, public ::testing::WithParamInterface<Param>
{
};

// For INSTANTIATE_TEST_SUITE_P: the case's own name.
struct CaseName
{
    template <class Info>
    std::string operator()(const Info &info) const { return info.param.name; }
};

} // namespace quiz_card_views_test
