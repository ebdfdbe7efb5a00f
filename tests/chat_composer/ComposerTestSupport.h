/*
 * Turns plain strings into chip items and runs a live composer that tests drive by key events.
 * SetUp() calls host(), which builds the window, wires the callbacks to the fixture's members and
 * waits for the first events; type() and key() then act on the composer, and tests read the
 * counters and lists. A test that needs another size resets the window and calls host() again.
 */
#pragma once

// Items and a hosted composer for the composer's tests: a window of its
// own (800 x 600 unless asked) with the composer near its bottom, fades
// off, and the composer's callbacks recorded.

#include "ui/VeskStyle.h"
#include "ui/controls/PopupControls.h"
#include "chat/ChatCompletionItem.h"
#include "chat/views/ChatCompletionPanel.h"
#include "chat/views/ChatInputTextView.h"
#include "chat/views/ChatTokenObject.h"
#include "library/model/LibraryItem.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace vesk::composer_test {

inline agent::Skill skill(const QString &id, const QString &name, const QString &description = {})
{
    agent::Skill s;
    s.id = id;
    s.name = name;
    s.description = description;
    s.icon = QStringLiteral("sparkles");
    return s;
}

inline ChatCompletionItem skillChip(const QString &id, const QString &name, const QString &description = {})
{
    return ChatCompletionItem::skillItem(skill(id, name, description));
}

inline LibraryItem libraryEntry(const QString &key, const QString &title, const QString &author = {})
{
    LibraryItem item;
    // The id is random on each call, so tests recognise an entry by its storage key, which shows
    // up in the chip's id as "lib:K0".
    item.id = QUuid::createUuid();
    item.storageKey = key;
    item.title = title;
    item.author = author;
    return item;
}

inline ChatCompletionItem libraryChip(const QString &key, const QString &title, const QString &author = {})
{
    return ChatCompletionItem::libraryItem(libraryEntry(key, title, author));
}

// Tests rely on this order, with "explain" at row 1, and on the wording: "Cards from the text" is
// what makes the query "ex" match a second skill.
inline QList<ChatCompletionItem> threeSkills()
{
    return {skillChip(QStringLiteral("summarize"), QStringLiteral("Summarize"), QStringLiteral("Short summary")),
            skillChip(QStringLiteral("explain"), QStringLiteral("Explain"), QStringLiteral("Plain words")),
            skillChip(QStringLiteral("quiz"), QStringLiteral("Quiz me"), QStringLiteral("Cards from the text"))};
}

// Runs the event loop until `done` holds (at most `ms`).
inline bool waitUntil(const std::function<bool()> &done, int ms = 3000)
{
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // limit of 0.
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

inline void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // processEvents() does not by itself carry out deleteLater() calls made outside a running
    // event loop, so these are delivered explicitly, for all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class ComposerFixture : public ::testing::Test
{
protected:
    void SetUp() override { host(QSize(800, 600), QPoint(100, 500)); }

    void host(QSize windowSize, QPoint composerAt, int composerWidth = 500)
    {
        setPopupAnimationsEnabled(false);
        window = std::make_unique<QWidget>();
        window->resize(windowSize);
        // The window owns the composer, so this pointer is invalid once the window is reset.
        composer = new ChatInputTextView(window.get());
        composer->move(composerAt);
        composer->setFixedWidth(composerWidth);
        composer->setPlaceholder(QStringLiteral("Ask anything"));
        composer->setSlashItems(threeSkills());
        composer->setOnSend([this] { ++sends; });
        composer->setOnPasteImage([this](const QByteArray &png) { pasted.append(png); });
        composer->setOnActiveTokensChanged([this](const QList<ChatCompletionItem> &items) { tokenCalls.append(items); });
        QObject::connect(composer, &ChatInputTextView::boundTextEdited, composer,
                         [this](const QString &text) { boundWrites.append(text); });
        window->show();
        composer->setFocus();
        settle();
    }

    void TearDown() override
    {
        // The callbacks write to the fixture's members, so the composer must go while those still
        // exist.
        window.reset();
        settle();
        setPopupAnimationsEnabled(true);
    }

    void type(const QString &text) { QTest::keyClicks(composer, text); }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(composer, k, modifiers); }
    [[nodiscard]] ChatCompletionPanel *panel() const { return composer->completionPanel(); }
    // Qt counts the closing paragraph mark too. Without the subtraction an empty composer would
    // give 1.
    [[nodiscard]] int characterCount() const { return composer->document()->characterCount() - 1; }

    std::unique_ptr<QWidget> window;
    ChatInputTextView *composer = nullptr;
    int sends = 0;
    QList<QByteArray> pasted;
    QList<QList<ChatCompletionItem>> tokenCalls;
    QStringList boundWrites;
};

} // namespace vesk::composer_test
