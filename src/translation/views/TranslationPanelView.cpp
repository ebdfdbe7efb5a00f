/*
 * Builds the translation panel and keeps its widgets in step with the view models. Clicks and
 * edits go to the models; their signals come back through the connections made in follow() and
 * lead to refresh(), which works out what the buttons, labels and result show. Those connections
 * last from showEvent() until the panel is really hidden, so follow() also catches up with what
 * changed in between. The translated text goes to the Markdown view, whose rendered signal leads
 * to fitResultHeight(). Two buttons share one voice, and m_playing records which of them started
 * it.
 */
#include "translation/views/TranslationPanelView.h"

#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "library/support/Preferences.h"
#include "translation/TranslationPrompts.h"
#include "translation/TranslationViewModel.h"
#include "translation/views/TranslationMarkdownView.h"
#include "translation/views/TranslationSourceTextView.h"
#include "translation/views/TranslationWordPopover.h"
#include "voice/VoiceViewModel.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

// The name of the symbol is kept on the button itself, because a finished icon cannot be asked for
// it. iconButton() and setSymbol() write it, symbolOf() reads it.
const char *const kSymbolProperty = "veskSymbol";

QColor secondaryColor(const QWidget *widget)
{
    return widget->palette().color(QPalette::PlaceholderText);
}

// A borderless square button with a symbol in the secondary colour.
QToolButton *iconButton(const QString &symbol, const QString &tooltip, int side, int iconSize, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFixedSize(side, side);
    button->setIconSize(QSize(iconSize, iconSize));
    button->setIcon(symbols::icon(symbol, secondaryColor(parent), iconSize));
    button->setProperty(kSymbolProperty, symbol);
    button->setToolTip(tooltip);
    // The button shows no text, so assistive tools need the tooltip as its name.
    button->setAccessibleName(tooltip);
    return button;
}

void setSymbol(QToolButton *button, const QString &symbol, const QString &tooltip)
{
    // refresh() comes here on each change it is called for, which can be many times in a stream,
    // so the icon is drawn again only when the symbol differs.
    if (button->property(kSymbolProperty).toString() != symbol) {
        button->setProperty(kSymbolProperty, symbol);
        button->setIcon(symbols::icon(symbol, secondaryColor(button->parentWidget()), button->iconSize().width()));
    }
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
}

// A box on a half-transparent control background inside a rounded
// separator-coloured border.
QFrame *box(const QString &name, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setObjectName(name);
    // The # selector ties the border and background to this one frame; a rule without it would
    // pass on to the widgets inside.
    frame->setStyleSheet(QStringLiteral("#%1 { background: rgba(127,127,127,0.06); border: 1px solid "
                                        "palette(midlight); border-radius: 8px; }")
                             .arg(name));
    return frame;
}

QFont menuFont()
{
    return style::systemFont(13, QFont::Medium);
}

void copyToClipboard(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
}

} // namespace

// Builds all widgets first and ends with refresh(), which touches them without null tests. Either
// view model may be null: without a voice the speak buttons stay hidden, and without a translation
// model refresh() returns at once.
TranslationPanelView::TranslationPanelView(TranslationViewModel *translation, VoiceViewModel *voice, QWidget *parent)
    : QWidget(parent), m_translation(translation), m_voice(voice)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 0);
    layout->setSpacing(8);

    auto *title = new QLabel(tr("Translation"), this);
    title->setFont(style::systemFont(16, QFont::DemiBold));
    layout->addWidget(title);

    // Language bar.
    QFrame *bar = box(QStringLiteral("translationLanguageBar"), this);
    bar->setFixedHeight(36);
    auto *barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(4, 4, 4, 4);
    barLayout->setSpacing(4);
    const auto menuButton = [bar] {
        auto *button = new QToolButton(bar);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setFixedHeight(28);
        button->setFont(menuFont());
        button->setStyleSheet(QStringLiteral("QToolButton { background: palette(button); border: 1px solid "
                                             "palette(midlight); border-radius: 6px; padding: 0 8px; }"
                                             "QToolButton::menu-indicator { image: none; }"));
        button->setMenu(new QMenu(button));
        return button;
    };
    m_sourceMenu = menuButton();
    m_swap = iconButton(namedSymbol(u"arrow.left.arrow.right"), tr("Swap languages"), 28, 11, bar);
    m_targetMenu = menuButton();
    // Equal stretch factors share the free width evenly between the two language buttons, around a
    // swap button of fixed size.
    barLayout->addWidget(m_sourceMenu, 1);
    barLayout->addWidget(m_swap);
    barLayout->addWidget(m_targetMenu, 1);
    layout->addWidget(bar);
    // The menus start empty and are filled just before they open, so the tick marks the language
    // that is current at that moment.
    connect(m_sourceMenu->menu(), &QMenu::aboutToShow, this, [this] { fillLanguageMenu(m_sourceMenu, true); });
    connect(m_targetMenu->menu(), &QMenu::aboutToShow, this, [this] { fillLanguageMenu(m_targetMenu, false); });
    connect(m_swap, &QToolButton::clicked, this, [this] {
        if (m_translation)
            m_translation->swapLanguages();
    });

    // The scrolling column.
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The column takes the width of the area and may grow taller than it, so a long result scrolls
    // here and not inside the result view.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *column = new QWidget(m_scroll);
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 12);
    columnLayout->setSpacing(10);
    m_scroll->setWidget(column);
    layout->addWidget(m_scroll, 1);

    // Source box.
    QFrame *sourceBox = box(QStringLiteral("translationSourceBox"), column);
    m_sourceBox = sourceBox;
    auto *sourceLayout = new QVBoxLayout(sourceBox);
    sourceLayout->setContentsMargins(1, 1, 1, 1);
    sourceLayout->setSpacing(0);
    m_editor = new TranslationSourceTextView(sourceBox);
    m_editor->setMinimumHeight(100);
    m_editor->setMaximumHeight(200);
    m_editor->setPlaceholder(QStringLiteral("Enter text"));
    sourceLayout->addWidget(m_editor);
    auto *sourceTools = new QHBoxLayout;
    sourceTools->setContentsMargins(4, 0, 4, 2);
    m_sourceSpeak = iconButton(namedSymbol(u"speaker.wave.2.fill"), QStringLiteral("Play"), 30, 14, sourceBox);
    m_sourceCopy = iconButton(namedSymbol(u"doc.on.doc"), QStringLiteral("Copy"), 30, 14, sourceBox);
    sourceTools->addWidget(m_sourceSpeak);
    sourceTools->addStretch(1);
    sourceTools->addWidget(m_sourceCopy);
    sourceLayout->addLayout(sourceTools);
    columnLayout->addWidget(sourceBox);
    // Typing only writes to the model. Scheduling the translation is left to the sourceTextChanged
    // slot in follow().
    connect(m_editor, &TranslationSourceTextView::textEdited, this, [this](const QString &text) {
        if (m_translation)
            m_translation->setSourceText(text);
    });
    // The position in the signal is dropped, as the popover is given the source box instead.
    connect(m_editor, &TranslationSourceTextView::wordSelected, this,
            [this](const QString &word, const QString &sentence, const QPoint &) { wordSelected(word, sentence); });
    connect(m_sourceSpeak, &QToolButton::clicked, this, [this] { toggleSpeech(PlayingSection::source); });
    connect(m_sourceCopy, &QToolButton::clicked, this, [this] {
        if (m_translation)
            copyToClipboard(m_translation->sourceText());
    });

    // Translate / Stop.
    auto *translateRow = new QHBoxLayout;
    translateRow->addStretch(1);
    // Its text, icon and enabled state are set by refresh().
    m_translate = new QPushButton(column);
    m_translate->setDefault(true);
    m_translate->setIconSize(QSize(14, 14));
    m_translate->setStyleSheet(QStringLiteral("QPushButton { background: palette(highlight); color: "
                                              "palette(highlighted-text); border-radius: 6px; padding: 4px 12px; }"
                                              "QPushButton:disabled { background: palette(midlight); color: "
                                              "palette(mid); }"));
    translateRow->addWidget(m_translate);
    columnLayout->addLayout(translateRow);
    connect(m_translate, &QPushButton::clicked, this, [this] {
        if (!m_translation)
            return;
        // The model is asked at the moment of the click, so the action follows what is running now
        // and not what the label last said.
        if (m_translation->isTranslating())
            m_translation->cancelTranslation();
        else
            m_translation->translate();
    });

    // Result box.
    QFrame *resultBox = box(QStringLiteral("translationResultBox"), column);
    auto *resultLayout = new QVBoxLayout(resultBox);
    resultLayout->setContentsMargins(10, 8, 10, 4);
    resultLayout->setSpacing(6);
    m_errorRow = new QWidget(resultBox);
    auto *errorLayout = new QHBoxLayout(m_errorRow);
    errorLayout->setContentsMargins(0, 0, 0, 0);
    errorLayout->setSpacing(6);
    auto *warning = new QLabel(m_errorRow);
    warning->setPixmap(symbols::pixmap(namedSymbol(u"exclamationmark.triangle.fill"), QColor(0xE0, 0xB0, 0x00), 12,
                                       devicePixelRatioF()));
    errorLayout->addWidget(warning, 0, Qt::AlignTop);
    m_errorLabel = new QLabel(m_errorRow);
    // The font has to be set before the height limit below, which is measured from it: a line
    // spacing of 15 gives 15 * 2 + 2 = 32.
    m_errorLabel->setFont(style::systemFont(12));
    // A message may hold characters that look like markup; as plain text they show as they are.
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    // At most two lines.
    m_errorLabel->setMaximumHeight(QFontMetrics(m_errorLabel->font()).lineSpacing() * 2 + 2);
    errorLayout->addWidget(m_errorLabel, 1);
    resultLayout->addWidget(m_errorRow);

    m_emptyState = new QWidget(resultBox);
    m_emptyState->setMinimumHeight(100);
    auto *emptyLayout = new QVBoxLayout(m_emptyState);
    emptyLayout->addStretch(1);
    auto *emptyIcon = new QLabel(m_emptyState);
    QColor tertiary = secondaryColor(this);
    tertiary.setAlphaF(0.5);
    emptyIcon->setPixmap(symbols::pixmap(namedSymbol(u"translate"), tertiary, 36, devicePixelRatioF()));
    emptyIcon->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyIcon);
    auto *emptyText = new QLabel(tr("Enter text to translate"), m_emptyState);
    emptyText->setFont(style::systemFont(14));
    emptyText->setForegroundRole(QPalette::PlaceholderText);
    emptyText->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(emptyText);
    emptyLayout->addStretch(1);
    resultLayout->addWidget(m_emptyState);

    m_resultArea = new QWidget(resultBox);
    auto *areaLayout = new QVBoxLayout(m_resultArea);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    areaLayout->setSpacing(2);
    m_result = new TranslationMarkdownView(m_resultArea);
    // fitResultHeight() makes the view as tall as its text, so it needs no bar of its own.
    m_result->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_result->setFont(style::bodyFont());
    m_result->setMinimumHeight(60);
    areaLayout->addWidget(m_result);
    auto *targetTools = new QHBoxLayout;
    m_targetSpeak = iconButton(namedSymbol(u"speaker.wave.2.fill"), QStringLiteral("Play"), 30, 14, m_resultArea);
    m_targetCopy = iconButton(namedSymbol(u"doc.on.doc"), QStringLiteral("Copy translation"), 30, 14, m_resultArea);
    targetTools->addWidget(m_targetSpeak);
    targetTools->addStretch(1);
    targetTools->addWidget(m_targetCopy);
    areaLayout->addLayout(targetTools);
    resultLayout->addWidget(m_resultArea);
    columnLayout->addWidget(resultBox);
    columnLayout->addStretch(1);
    // A new text and a new size of the view both call for a new height: this signal reports the
    // first, the event filter below the second.
    connect(m_result, &TranslationMarkdownView::rendered, this, &TranslationPanelView::fitResultHeight);
    m_result->installEventFilter(this);
    connect(m_targetSpeak, &QToolButton::clicked, this, [this] { toggleSpeech(PlayingSection::target); });
    connect(m_targetCopy, &QToolButton::clicked, this, [this] {
        if (m_translation)
            copyToClipboard(m_translation->translatedText());
    });

    if (m_translation) {
        // One less than the stored size, so 14 becomes textFont(13).
        m_editor->setFont(style::textFont(Preferences::shared().intValue(prefkeys::globalFontSize, 14) - 1));
        m_editor->setText(m_translation->sourceText());
    }
    refresh();
}

TranslationPanelView::~TranslationPanelView()
{
    // Qt would drop these connections only in the QObject destructor, when this class's members
    // are already gone, and a signal in between would run refresh() on them.
    unfollow();
    delete m_popover; // lives in the window, not in the panel
}

// Null until a first word is selected, since wordSelected() creates the popover.
TranslationWordPopover *TranslationPanelView::wordPopover() const
{
    return m_popover.data();
}

QToolButton *TranslationPanelView::speakButton(PlayingSection section) const
{
    return section == PlayingSection::source ? m_sourceSpeak : m_targetSpeak;
}

QString TranslationPanelView::symbolOf(const QToolButton *button)
{
    // Empty for a button that was not made by iconButton(), such as the language buttons.
    return button->property(kSymbolProperty).toString();
}

void TranslationPanelView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Show events also come when a minimised window is restored. hideEvent() has kept the
    // connections in that case, and connecting again would run each slot twice.
    if (m_following.isEmpty())
        follow();
}

void TranslationPanelView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // isVisible() is false only when the panel itself or an ancestor was
    // hidden, not when the window is minimised.
    if (isVisible())
        return;
    // From here on the models can change without reaching the panel. The mark of the section being
    // read is dropped too, but the voice is not told to stop.
    unfollow();
    m_playing.reset();
    m_showWordPopover = false;
    if (m_popover)
        m_popover->close();
}

// Connects the panel to both models and then draws their present state. Each connection is stored
// in m_following for unfollow(). They are direct, so the slots run inside the emitting call and
// the widgets are up to date when it returns; the signals must therefore come from the GUI thread.
void TranslationPanelView::follow()
{
    TranslationViewModel *model = m_translation;
    if (!model)
        return;
    m_playing.reset();
    m_showWordPopover = false;
    // refresh() does not set the editor, so a text changed while the panel was hidden is brought
    // in here.
    m_editor->setText(model->sourceText());
    const auto onChange = [this] { refresh(); };
    // This slot is what asks for a translation after an edit, so a text changed while the panel is
    // hidden schedules none from here.
    m_following << connect(model, &TranslationViewModel::sourceTextChanged, this, [this, model] {
        m_editor->setText(model->sourceText());
        refresh();
        model->scheduleTranslation();
    }, Qt::DirectConnection);
    // A source language can change through the menu or through a swap; telling the model from the
    // signal covers both.
    m_following << connect(model, &TranslationViewModel::sourceLangChanged, this, [this, model] {
        refresh();
        model->languagesChanged();
    }, Qt::DirectConnection);
    m_following << connect(model, &TranslationViewModel::targetLangChanged, this, [this, model] {
        refresh();
        model->languagesChanged();
    }, Qt::DirectConnection);
    // These signals share one signature, which lets one pointer type hold them all. A signal with
    // other parameters needs its own connect().
    for (auto signal : {&TranslationViewModel::translatedTextChanged, &TranslationViewModel::isTranslatingChanged,
                        &TranslationViewModel::errorMessageChanged, &TranslationViewModel::wordExplanationChanged,
                        &TranslationViewModel::isExplainingWordChanged, &TranslationViewModel::explanationWordChanged})
        m_following << connect(model, signal, this, onChange, Qt::DirectConnection);
    if (VoiceViewModel *voice = m_voice) {
        // Speech that ends by itself or is stopped elsewhere clears the mark here, and both
        // buttons go back to Play.
        m_following << connect(voice, &VoiceViewModel::isSpeakingChanged, this, [this, voice] {
            if (!voice->isSpeaking())
                m_playing.reset();
            refresh();
        }, Qt::DirectConnection);
    }
    // No signal arrived while the panel was disconnected, so the state is applied once by hand.
    refresh();
}

void TranslationPanelView::unfollow()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_following))
        disconnect(connection);
    // Must end up empty, because showEvent() takes an empty list to mean not connected.
    // Connections made in the constructor are not in it and stay.
    m_following.clear();
}

// Speaking alone is not enough. If the voice reads something this panel did not start, m_playing
// holds no section and both buttons offer Play.
bool TranslationPanelView::isPlaying(PlayingSection section) const
{
    return m_playing == section && m_voice && m_voice->isSpeaking();
}

// Works as a switch: a click on the section being read stops it, and a click on the other one
// starts that instead.
void TranslationPanelView::toggleSpeech(PlayingSection section)
{
    if (isPlaying(section)) {
        if (m_voice)
            m_voice->stop();
        // Reset here as well as in the isSpeakingChanged slot, so the button does not depend on
        // when that signal comes.
        m_playing.reset();
        refresh();
        return;
    }
    if (!m_voice || !m_translation)
        return;
    // Trimmed first, so a text of nothing but spaces counts as empty and starts no speech.
    const QString text = (section == PlayingSection::target ? m_translation->translatedText()
                                                            : m_translation->sourceText())
                             .trimmed();
    if (text.isEmpty())
        return;
    // The read-aloud model stops a running reading first, which turns
    // isSpeaking off for a moment: mark the section once it has started.
    m_voice->speak(text);
    m_playing = section;
    refresh();
}

// Builds the menu anew each time. clear() deletes the old actions along with their connections, so
// choices do not pile up from one opening to the next.
void TranslationPanelView::fillLanguageMenu(QToolButton *button, bool source)
{
    QMenu *menu = button->menu();
    menu->clear();
    if (!m_translation)
        return;
    const TranslationLanguage current = source ? m_translation->sourceLang() : m_translation->targetLang();
    const QList<TranslationLanguage> languages = source ? allCases<TranslationLanguage>() : targetLanguages();
    for (TranslationLanguage language : languages) {
        QAction *action = menu->addAction(displayName(language));
        action->setData(id(language));
        if (language == current)
            action->setIcon(symbols::icon(namedSymbol(u"checkmark"), palette().color(QPalette::WindowText), 14));
        // The language and the side are captured by value, because the action lives on after this
        // loop has ended.
        connect(action, &QAction::triggered, this, [this, language, source] {
            if (!m_translation)
                return;
            if (source)
                m_translation->setSourceLang(language);
            else
                m_translation->setTargetLang(language);
            // Called directly, so the label also changes when no connection from follow() is in
            // place.
            refresh();
        });
    }
}

void TranslationPanelView::wordSelected(const QString &word, const QString &sentence)
{
    if (!m_translation)
        return;
    // Made on first use, in the window the panel is in by then.
    if (!m_popover) {
        // One popover is kept and used again for later words. Its two signals differ:
        // closeRequested also cancels and clears the explanation, while dismissed leaves the model
        // as it is.
        m_popover = new TranslationWordPopover(m_sourceBox);
        connect(m_popover, &TranslationWordPopover::closeRequested, this, &TranslationPanelView::closePopover);
        connect(m_popover, &TranslationWordPopover::dismissed, this, [this] { m_showWordPopover = false; });
    }
    // The request goes first, so that refresh() hands the popover the state of the new word before
    // open() shows it.
    m_translation->explainWord(word, sentence);
    m_showWordPopover = true;
    refresh();
    m_popover->open();
}

void TranslationPanelView::closePopover()
{
    m_showWordPopover = false;
    if (m_popover)
        m_popover->close();
    if (!m_translation)
        return;
    // Cancelled before clearing, so anything the request has written by then is wiped as well.
    m_translation->cancelWordExplanation();
    m_translation->setWordExplanation(QString());
    m_translation->setExplanationWord(QString());
}

// Derives what is shown from the models and m_playing, so calling it again without a change does
// no harm. The editor is left out: the constructor, follow() and the sourceTextChanged slot set
// its text.
void TranslationPanelView::refresh()
{
    TranslationViewModel *model = m_translation;
    if (!model)
        return;
    // Judged on the trimmed text: when nothing is left, Play and Copy are hidden and the main
    // button is disabled.
    const bool hasSource = !translation::trimmedSource(model->sourceText()).isEmpty();
    const bool translating = model->isTranslating();
    const QString &translated = model->translatedText();

    m_sourceMenu->setText(displayName(model->sourceLang()));
    m_targetMenu->setText(displayName(model->targetLang()));
    // While the source is detected there is no fixed language to hand to the target side.
    m_swap->setEnabled(model->sourceLang() != TranslationLanguage::autoDetect);

    const bool speakable = m_voice != nullptr;
    m_sourceSpeak->setVisible(speakable && hasSource);
    m_sourceCopy->setVisible(hasSource);
    const auto showSpeak = [this](QToolButton *button, PlayingSection section) {
        if (isPlaying(section))
            setSymbol(button, namedSymbol(u"stop.fill"), QStringLiteral("Stop"));
        else
            setSymbol(button, namedSymbol(u"speaker.wave.2.fill"), QStringLiteral("Play"));
    };
    showSpeak(m_sourceSpeak, PlayingSection::source);
    showSpeak(m_targetSpeak, PlayingSection::target);

    m_translate->setText(translating ? tr("Stop") : tr("Translate"));
    m_translate->setIcon(symbols::icon(translating ? namedSymbol(u"stop.fill") : namedSymbol(u"arrow.right.circle.fill"),
                                       palette().color(QPalette::HighlightedText), 14));
    m_translate->setEnabled(hasSource);

    const std::optional<QString> &error = model->errorMessage();
    m_errorRow->setVisible(error.has_value());
    m_errorLabel->setText(error.value_or(QString()));
    // Without any text there are three cases: idle shows the prompt, idle with an error shows only
    // the error row, and translating shows the result area, still empty. Once text has arrived the
    // result area stays, next to an error if there is one.
    const bool empty = translated.isEmpty() && !translating;
    // A failure takes the prompt's place: "Enter text to translate" under an
    // error about the text just entered would say the opposite.
    m_emptyState->setVisible(empty && !error);
    m_resultArea->setVisible(!empty);
    // Runs on each refresh, even for the same text, and the view then rebuilds nothing. A change
    // of translating alone can still alter the result, since open markers are closed only while it
    // is true.
    m_result->setMarkdown(translated, translating);
    m_targetSpeak->setVisible(speakable && !translated.isEmpty());
    m_targetCopy->setVisible(!translated.isEmpty());

    // Sent on each refresh, so an open popover follows the explanation as it changes.
    if (m_popover)
        m_popover->setState(model->explanationWord(), model->wordExplanation(), model->isExplainingWord());
}

void TranslationPanelView::fitResultHeight()
{
    const int width = m_result->viewport()->width();
    // Without a width there is nothing to wrap the text at, and a height measured now would be
    // meaningless.
    if (width <= 0)
        return;
    // Comes before contentHeight(), whose answer depends on where the lines wrap.
    m_result->document()->setTextWidth(width);
    // Adds 4 pixels of room and never goes below 60: a content height of 30 gives 60, one of 200
    // gives 204.
    const int height = std::max(60, m_result->contentHeight() + 4);
    // Setting the height resizes the view, which leads back here through eventFilter(). The second
    // call finds the height already right, and this test ends the round.
    if (m_result->height() != height)
        m_result->setFixedHeight(height);
}

bool TranslationPanelView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_result && event->type() == QEvent::Resize)
        fitResultHeight();
    // The filter only listens: the base class result is returned, so the view still receives its
    // resize event.
    return QWidget::eventFilter(watched, event);
}

} // namespace vesk
