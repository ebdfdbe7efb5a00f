#pragma once

// What the feature areas may ask of the application state, without
// including it: the application state implements this interface, and a
// document model holds it weakly (QPointer). Areas add what they read.
// Main thread.

#include <QObject>

namespace vesk {

class FullScreenWindow;
class QuizCardsViewModel;

class AppStateLink : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~AppStateLink() override = default;

    // The main window (any object with a "windowTitle" property); none
    // before it is shown.
    [[nodiscard]] virtual QObject *window() const = 0;
    // The main window's full screen; none before the window exists.
    [[nodiscard]] virtual FullScreenWindow *fullScreenWindow() const { return nullptr; }
    // Opens a review tab over the cards and starts the review on them.
    virtual void startQuizReview(QuizCardsViewModel *cards) = 0;
};

} // namespace vesk
