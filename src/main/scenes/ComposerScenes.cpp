// Screenshot scenes of the chat composer: two chips and the completion
// popup open over it with skills and library items.
#include "../ScreenshotScenes.h"

#include "ui/VeskStyle.h"
#include "app/views/AppDelegate.h"
#include "app/views/MainWindow.h"
#include "chat/ChatCompletionItem.h"
#include "chat/views/ChatInputTextView.h"
#include "library/model/LibraryItem.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace vesk {
namespace composer_scenes {

// The rounded card the input bar puts around the composer.
class ComposerCard final : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // The fill comes first and the outline after it on the same path, so the translucent border
    // lies over the background.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // A pen of width 1 is centred on its path. Moved in by half a pixel, a card 520 wide has
        // its edges at 0.5 and 519.5, so the border fills whole pixels and is not cut at the
        // widget's edge.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        painter.fillPath(path, style::contentBackground());
        painter.setPen(QPen(style::primary(0.12), 1));
        painter.drawPath(path);
    }
};

ChatCompletionItem skill(const QString &id, const QString &name, const QString &description, const QString &icon)
{
    agent::Skill s;
    s.id = id;
    s.name = name;
    s.description = description;
    s.icon = icon;
    return ChatCompletionItem::skillItem(s);
}

// Makes an item in memory only, with a new random id on each call: the same key twice gives two
// different items.
ChatCompletionItem paper(const QString &key, const QString &title, const QString &author)
{
    LibraryItem item;
    item.id = QUuid::createUuid();
    item.storageKey = key;
    item.title = title;
    item.author = author;
    return ChatCompletionItem::libraryItem(item);
}

void showComposerWithPopup(AppDelegate &delegate)
{
    MainWindow *window = delegate.mainWindow();
    if (!window)
        return;
    const int width = 520;
    auto *card = new ComposerCard(window);
    // The card is 56 high: a composer line of 40 with 8 above and below. In a window of 1200 by
    // 800 it sits at x 648 and y 696, leaving 32 at the right and 48 at the bottom.
    card->setGeometry(window->width() - width - 32, window->height() - 40 - 16 - 48, width, 40 + 16);
    auto *composer = new ChatInputTextView(card);
    composer->move(14, 8);
    composer->setFixedWidth(width - 28);
    composer->setPlaceholder(QStringLiteral("Ask anything"));
    composer->setSlashItems({
        skill(QStringLiteral("summarize"), QStringLiteral("Summarize"), QStringLiteral("A short summary of the document"),
              QStringLiteral("sparkles")),
        skill(QStringLiteral("explain"), QStringLiteral("Explain simply"), QStringLiteral("Plain words, no jargon"),
              QStringLiteral("lightbulb")),
        skill(QStringLiteral("quiz"), QStringLiteral("Quiz me"), QStringLiteral("Review cards from the text"),
              QStringLiteral("graduationcap")),
        paper(QStringLiteral("R5TN4C1B"), QStringLiteral("Reading notes"), QString()),
        paper(QStringLiteral("B2RT7Q1M"), QStringLiteral("BERT: Pre-training of Deep Bidirectional Transformers"),
              QStringLiteral("Devlin et al.")),
    });
    // A child added to a visible window stays hidden until it is shown; the composer appears along
    // with its parent card.
    card->show();
    composer->insertToken(paper(QStringLiteral("K7Q2M9XA"), QStringLiteral("Attention Is All You Need"),
                                QStringLiteral("Vaswani et al.")),
                          0, 0);
    // Position 2 exists only once the first token is in, so the two insertions cannot be swapped.
    composer->insertToken(paper(QStringLiteral("P3LD8W2Z"), QStringLiteral("The Illustrated Transformer"),
                                QStringLiteral("Alammar")),
                          2, 0);
    composer->setFocus();
    // "/" after the chips opens the popup once the window is up.
    QTimer::singleShot(200, composer, [composer] {
        // The event carries the text "/" as well as the key, since text input reads the text.
        // sendEvent delivers before it returns, so an event on the stack is enough; a posted one
        // would have to live on the heap.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Slash, Qt::NoModifier, QStringLiteral("/"));
        QApplication::sendEvent(composer, &press);
    });
}

const ScreenshotSceneRegistration registration{{
    {.name = QStringLiteral("chat-composer-popup"), .withDocuments = false, .apply = showComposerWithPopup},
}};

} // namespace composer_scenes
} // namespace vesk
