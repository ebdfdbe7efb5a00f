#pragma once

// The debounced save of one Markdown tab's file.
//
// Each edit replaces the pending save (the text it captured) and restarts a
// 0.5 s wait; when the wait ends the text is written and `saved` runs the
// follow-up (the title sync). The object belongs to the tab, not to the
// viewer, so a save pending when the viewer goes away still happens, and a
// viewer shown again can see that one is pending and keep its edit rather
// than reload the file's older text. flush() writes at once: the owner
// calls it when the tab closes and the application quits (the destructor
// and aboutToQuit do it too).
//
// States: idle, or pending(text, generation). A wait that ends with a
// different generation than the current one was replaced and does nothing.
// Before writing, the file is compared with what was last read or written:
// when another program changed it, the owner's question decides (keep this
// text and write it, or take the file's and drop the pending edit;
// `reloaded` then hands the file's text out). Without a question the file's
// text is taken: nothing is written over a change no one saw.
// A failed write leaves the object idle with `failed` emitted; the next
// edit starts a new attempt. Main thread only.

#include "documents/MarkdownDocument.h"

#include <QObject>

#include <functional>
#include <memory>

namespace vesk {

class MarkdownAutosave final : public QObject
{
    Q_OBJECT
public:
    static constexpr int delayMs = 500;
    // Runs `call` after `ms` milliseconds unless `context` is gone; tests
    // hand in a clock they move by hand.
    using Scheduler = std::function<void(int ms, QObject *context, std::function<void()> call)>;

    explicit MarkdownAutosave(std::shared_ptr<MarkdownDocument> document, QObject *parent = nullptr,
                              Scheduler scheduler = {});
    ~MarkdownAutosave() override;

    void schedule(const QString &text);
    // Writes the pending text now; nothing when idle.
    void flush();
    [[nodiscard]] bool isPending() const { return m_pending.has_value(); }
    [[nodiscard]] const std::optional<QString> &pendingText() const { return m_pending; }
    [[nodiscard]] const std::shared_ptr<MarkdownDocument> &document() const { return m_document; }

    // Called with the text after every save attempt, also a failed one and
    // also without a document (the title still follows the text).
    void setAfterSave(std::function<void(const QString &)> afterSave) { m_afterSave = std::move(afterSave); }

    // Asked with the file's new text when another program changed it; true
    // writes the pending text over it.
    using OverwriteQuestion = std::function<bool(const QString &fileText)>;
    void setOverwriteQuestion(OverwriteQuestion question) { m_question = std::move(question); }

signals:
    void failed(const QString &description);
    // The file's text, taken in place of the pending edit.
    void reloaded(const QString &text);

private:
    void run(quint64 generation);

    std::shared_ptr<MarkdownDocument> m_document;
    Scheduler m_scheduler;
    std::function<void(const QString &)> m_afterSave;
    OverwriteQuestion m_question;
    std::optional<QString> m_pending;
    quint64 m_generation = 0;
};

} // namespace vesk
