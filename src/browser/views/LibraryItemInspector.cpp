/*
 * Shows one library item on a stack of pages: metadata, notes or an empty one, chosen by
 * evaluate() from the window's detail tab. setItem() brings in a new or changed item, refreshes
 * the notes model, rebuilds the metadata column and rereads the stored cover. Covers arrive
 * asynchronously, so an answer is matched against the current item before it is shown. Edits go to
 * the store, not to m_item, and appear once the host hands the item over again. A full rebuild
 * deletes the old column, so actions started from its widgets are queued.
 */
#include "browser/views/LibraryItemInspector.h"

#include "ui/LibraryWindowLink.h"
#include "notes/NotesViewModel.h"
#include "ui/HexColor.h"
#include "ui/VeskStyle.h"
#include "ui/controls/CoverCard.h"
#include "ui/controls/FlowLayout.h"
#include "ui/controls/Symbols.h"
#include "browser/ItemInspector.h"
#include "notes/views/NotePanelView.h"
#include "notes/views/NoteEditorView.h"
#include "browser/views/PropertyOptionAssignmentMenuItems.h"
#include "citations/autofill/ReferenceAutoFill.h"
#include "citations/views/ReferenceMetadataView.h"
#include "import/LibraryCoverService.h"
#include "library/store/LibraryStore.h"
#include "platform/core/FutureWatch.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QTimer>
#include <QStackedLayout>
#include <QTextOption>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace vesk {

namespace library_sidebar_panel {

QLabel *plainLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *l = new QLabel(parent);
    // A label guesses the format by default, so a title that happens to contain HTML tags would be
    // rendered as rich text. Plain text shows it as it was typed.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setFont(font);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    return l;
}

QLabel *sectionHeader(const QString &title, QWidget *parent)
{
    auto *l = plainLabel(title, style::systemFont(13, QFont::DemiBold), style::primary(0.6), parent);
    // 16 points above and 2 below, so the heading reads as part of the section under it.
    l->setContentsMargins(6, 16, 6, 2);
    return l;
}

QPixmap dot(const QColor &colour, qreal dpr)
{
    // At a ratio of 2 the pixmap holds 16 by 16 device pixels, while the painter still works in
    // points, so the 8-point circle fills it exactly.
    QPixmap pm(QSize(8, 8) * dpr);
    pm.setDevicePixelRatio(dpr);
    // A new pixmap has undefined contents; without this the corners around the circle could show
    // anything.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(0, 0, 8, 8));
    return pm;
}

// The pill tab bar: one button per tab, the selected one on a raised pill
// that slides over 0.2 s.
class PillTabBar final : public QWidget
{
public:
    explicit PillTabBar(QWidget *parent) : QWidget(parent)
    {
        m_slide.setDuration(200);
        m_slide.setEasingCurve(QEasingCurve::InOutQuad);
        connect(&m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_pill = v.toRectF();
            update();
        });
    }
    // Takes the target from the button's present geometry. If the layout has yet to place the
    // buttons, the resize handler puts the pill right afterwards.
    void select(QWidget *button, bool animate)
    {
        const QRectF target = QRectF(button->geometry());
        // A null pill has no place to slide from, so the first selection jumps even when animation
        // is asked for.
        if (!animate || m_pill.isNull()) {
            m_slide.stop();
            m_pill = target;
            m_target = button;
            update();
            return;
        }
        m_target = button;
        m_slide.stop();
        // Starts from where the pill is now, not from the previous button, so a click in the
        // middle of a slide changes direction without a jump.
        m_slide.setStartValue(m_pill);
        m_slide.setEndValue(target);
        m_slide.start();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // The layout has placed the buttons by the time this runs, so the pill can follow the
        // selected one. A running slide is left alone, since its next step would overwrite the
        // value.
        if (m_target && m_slide.state() != QAbstractAnimation::Running)
            m_pill = QRectF(m_target->geometry());
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(style::primary(0.05));
        // The track is inset by 10 and 6 and the button row by 13 and 10, which leaves the pill 3
        // points of track at the sides and 4 above and below.
        p.drawRoundedRect(QRectF(rect()).adjusted(10, 6, -10, -6), 8, 8);
        if (m_pill.isNull())
            return;
        // A soft shadow from three stacked layers, grown by 1.5, 1 and 0.5 points and moved 1
        // down. Each has alpha int(0.12 * 255 / 3) = 10, so the shade is lightest at the outer
        // edge and builds up to about 12% where all three overlap.
        for (int i = 3; i >= 1; --i) {
            p.setBrush(QColor(0, 0, 0, int(0.12 * 255 / 3)));
            p.drawRoundedRect(m_pill.translated(0, 1).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0), 6, 6);
        }
        p.setBrush(palette().color(QPalette::Base));
        p.drawRoundedRect(m_pill, 6, 6);
    }

private:
    QVariantAnimation m_slide;
    QRectF m_pill;
    QPointer<QWidget> m_target;
};

// The cover header: the item's cover as a card at most 220 points high, or
// the 160-point placeholder card with its symbol and title.
class CoverView final : public QWidget
{
public:
    CoverView(QImage image, QString symbol, QString title, QWidget *parent)
        : QWidget(parent), m_image(std::move(image)), m_symbol(std::move(symbol)), m_title(std::move(title))
    {
        setObjectName(QStringLiteral("vesk_inspector_cover"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The real width is unknown before layout, so 200 stands in until the first resize. For
        // the placeholder this gives 160 + 12 = 172, which holds at any width.
        setFixedHeight(coverRect(200).height() + 12);
    }
    [[nodiscard]] bool showsImage() const { return !m_image.isNull(); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // The height depends on the width alone, so the further resize this may cause computes the
        // same height again and the chain ends.
        setFixedHeight(int(coverRect(width()).height()) + 12);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QRectF r = coverRect(width());
        if (m_image.isNull()) {
            paintCoverCard(p, r, QImage(), false);
            symbols::paint(p, QRectF(r.left(), r.top() + 30, r.width(), 40), m_symbol, style::tertiaryText(), 32);
            p.setFont(style::systemFont(11));
            p.setPen(style::secondaryText());
            QTextOption option(Qt::AlignHCenter | Qt::AlignTop);
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            const QFontMetricsF fm(p.font());
            // Leaves room for three lines below the symbol. Drawing does not cut longer text at
            // the rectangle's lower edge, so the clip hides the rest of a long title.
            const QRectF text(r.left() + 10, r.top() + 80, r.width() - 20, 3 * fm.lineSpacing());
            p.save();
            p.setClipRect(text);
            p.drawText(text, m_title, option);
            p.restore();
            return;
        }
        paintCoverCard(p, r, m_image, true);
    }

private:
    // Where the card goes for a given widget width, shared by painting and height so that they
    // agree. The image keeps its proportions and is fitted to both limits, small ones being
    // enlarged. Example: a 400 by 600 image at width 200 has room 188; the scales are 0.47 and
    // 0.367, the smaller wins, and the card is about 147 by 220, starting near x = 27.
    [[nodiscard]] QRectF coverRect(int width) const
    {
        if (m_image.isNull())
            return QRectF((width - 160) / 2.0, 6, 160, 160);
        const QSizeF logical = m_image.deviceIndependentSize();
        // The floor of 20 keeps the scale positive when the panel is squeezed to almost nothing.
        const qreal room = std::max(20, width - 12);
        const qreal scale = std::min({room / logical.width(), 220.0 / logical.height()});
        const QSizeF size = logical * scale;
        return QRectF((width - size.width()) / 2.0, 6, size.width(), size.height());
    }

    QImage m_image;
    QString m_symbol;
    QString m_title;
};

// One option chip: its colour dot and full name on a tinted rounded
// rectangle, painted in one widget (an item may hold hundreds); its context
// menu removes the option.
class OptionChip final : public QWidget
{
public:
    OptionChip(const PropertyOption &option, std::function<void()> remove, QWidget *parent)
        : QWidget(parent), m_colour(colorFromHex(option.colorHex)), m_name(option.name), m_remove(std::move(remove))
    {
        setFont(style::systemFont(13));
        setToolTip(m_name);
        // Asked for on every layout pass of the flow; measured once.
        const QFontMetrics fm(font());
        // Left margin 6, dot 8, gap 2, text, right margin 6: a name 50 wide gives 72. paintEvent()
        // relies on the same sums, starting the text at 16 and giving it the width less 22, again
        // 50.
        m_hint = QSize(6 + 8 + 2 + fm.horizontalAdvance(m_name) + 6, fm.height() + 6);
    }
    [[nodiscard]] QSize sizeHint() const override { return m_hint; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QColor tint = m_colour;
        tint.setAlphaF(0.12);
        p.setBrush(tint);
        p.drawRoundedRect(QRectF(rect()), 4, 4);
        p.setBrush(m_colour);
        p.drawEllipse(QRectF(6, (height() - 8) / 2.0, 8, 8));
        p.setPen(style::primaryText());
        p.drawText(QRect(16, 0, width() - 22, height()), Qt::AlignLeft | Qt::AlignVCenter, m_name);
    }
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        QMenu menu(this);
        QAction *remove = menu.addAction(symbols::icon(QStringLiteral("trash"), style::systemRed()), QStringLiteral("Remove"));
        // exec() returns null when the menu is dismissed, which never equals the action. The
        // removal is queued because it writes to the store, and the rebuild that follows deletes
        // this chip; it has to wait until this handler has returned. It is bound to the parent, so
        // it is dropped if the parent goes first.
        if (menu.exec(event->globalPos()) == remove && m_remove)
            QMetaObject::invokeMethod(parentWidget(), m_remove, Qt::QueuedConnection);
    }

private:
    QColor m_colour;
    QString m_name;
    QSize m_hint;
    std::function<void()> m_remove;
};

// The last cover decoded: rebuilds of the same item show the same bytes.
QImage decodedCover(const QByteArray &bytes)
{
    // One entry is enough, as the panel shows one cover at a time. Bytes are compared by content,
    // so a fresh copy of the same cover still hits, and a failed decode is remembered as a null
    // image. The statics have no lock: call this from the main thread only.
    static QByteArray lastBytes;
    static QImage lastImage;
    if (bytes != lastBytes) {
        lastImage = LibraryCoverService::decodeCover(bytes);
        lastBytes = bytes;
    }
    return lastImage;
}

} // namespace library_sidebar_panel

using namespace library_sidebar_panel;

LibraryItemInspector::LibraryItemInspector(const LibraryItem &item, LibraryWindowLink *appState, QWidget *parent)
    : QWidget(parent), m_item(item), m_appState(appState)
{
    setObjectName(QStringLiteral("vesk_library_inspector"));
    m_pages = new QStackedLayout(this);
    m_empty = new QWidget(this);
    m_pages->addWidget(m_empty);

    m_metadataPage = new QWidget(this);
    auto *column = new QVBoxLayout(m_metadataPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new PillTabBar(m_metadataPage);
    m_tabBar = bar;
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(13, 10, 13, 10);
    barRow->setSpacing(2);
    // The buttons are appended in the order of allCases(), and updateTabBar() pairs them with the
    // same list by index. Both loops have to keep that order.
    for (MetadataInspectorTab tab : allCases<MetadataInspectorTab>()) {
        auto *button = new QToolButton(bar);
        button->setObjectName(QStringLiteral("vesk_inspector_tab_") + toRawValue(tab));
        button->setText(title(tab));
        button->setIcon(symbols::icon(icon(tab), style::primaryText(), 12));
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setAutoRaise(true);
        button->setFont(style::systemFont(12));
        button->setFixedHeight(24);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
        connect(button, &QToolButton::clicked, this, [this, tab] { setMetadataTab(tab); });
        barRow->addWidget(button);
        m_tabButtons << button;
    }
    column->addWidget(bar);
    m_scroll = new QScrollArea(m_metadataPage);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column->addWidget(m_scroll, 1);
    m_pages->addWidget(m_metadataPage);

    if (appState)
        connect(appState, &LibraryWindowLink::libraryChanged, this, &LibraryItemInspector::evaluate);
    evaluate();
    rebuildColumn();
    updateTabBar();
    // The column above was built without a stored cover; it is rebuilt when this read answers.
    readStoredCover();
}

LibraryItemInspector::~LibraryItemInspector()
{
    // The editor goes first, while this panel is whole: the focus leaving
    // it as the window closes must not reach a half-destroyed panel.
    disconnect(m_appState, nullptr, this, nullptr);
    delete m_reference;
    m_reference = nullptr;
}

LibraryStore *LibraryItemInspector::store() const
{
    return m_appState ? m_appState->libraryItemStore() : nullptr;
}

void LibraryItemInspector::setItem(LibraryItem item)
{
    // Compared before m_item is overwritten, since afterwards both ids would be the same.
    const bool newItem = item.id != m_item.id;
    m_item = std::move(item);
    if (newItem) {
        // Empties both covers together with the ids they belong to, so the new item cannot show
        // the old one's picture while its own read is under way. A generation still running for
        // the old item is not cancelled; its result is stored for that item.
        m_storedCover.reset();
        m_storedCoverFor.reset();
        m_generatedCover.reset();
        m_generatedFor.reset();
        setupNotesViewModel();
    } else if (m_notesVM) {
        // The item is the same but its notes may have changed in the store, so the existing model
        // reloads and the note panel stays.
        m_notesVM->loadNotes();
    }
    rebuildColumn();
    // Again for the same item too: a store change may be its new cover.
    readStoredCover();
}

void LibraryItemInspector::setMetadataTab(MetadataInspectorTab tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    rebuildColumn();
    updateTabBar();
}

void LibraryItemInspector::updateTabBar()
{
    const QList<MetadataInspectorTab> tabs = allCases<MetadataInspectorTab>();
    for (qsizetype i = 0; i < tabs.size(); ++i) {
        QToolButton *b = m_tabButtons[i];
        const bool selected = tabs[i] == m_tab;
        const QColor colour = selected ? style::primaryText() : style::secondaryText();
        QPalette p = b->palette();
        p.setColor(QPalette::ButtonText, colour);
        b->setPalette(p);
        // The colour is part of the rendered icon, so a palette change alone would leave the
        // symbol in its old shade.
        b->setIcon(symbols::icon(icon(tabs[i]), colour, 12));
        // The pill slides only while the panel can be seen; a hidden panel places it at once.
        if (selected)
            static_cast<PillTabBar *>(m_tabBar)->select(b, isVisible());
    }
}

void LibraryItemInspector::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Runs on every showing with the notes tab open: an existing model for this item is reloaded,
    // a missing one is created.
    if (m_appState && m_appState->libraryDetailTab() == LibraryDetailTab::notes)
        setupNotesViewModel();
    // A read that finds no stored cover while the panel is hidden does not start a generation, so
    // showing the panel makes up for it. If the read has yet to answer, its callback does this
    // instead.
    if (m_storedCoverFor == m_item.id)
        loadGeneratedCover();
    evaluate();
    updateTabBar();
}

// Creates the notes model on demand, then picks the page. The model is needed when the panel
// starts on the notes tab or first switches to it; going back to a tab whose model exists does not
// reload. Without a window link the tab is empty and so is the page.
void LibraryItemInspector::evaluate()
{
    const std::optional<LibraryDetailTab> tab = m_appState ? m_appState->libraryDetailTab() : std::nullopt;
    if (!m_firstEvaluation && tab != m_lastDetailTab && tab == LibraryDetailTab::notes && !m_notesVM)
        setupNotesViewModel();
    if (m_firstEvaluation && tab == LibraryDetailTab::notes)
        setupNotesViewModel();
    m_firstEvaluation = false;
    m_lastDetailTab = tab;

    if (tab == LibraryDetailTab::metadata) {
        m_shown = Shown::metadata;
        m_pages->setCurrentWidget(m_metadataPage);
    } else if (tab == LibraryDetailTab::notes && m_notesVM) {
        m_shown = Shown::notes;
        // The panel works on the model it was given, so a different model needs a new panel. The
        // same one is kept across tab switches, together with its editor.
        if (!m_notePanel || m_notePanel->notesVM() != m_notesVM.get()) {
            delete m_notePanel;
            m_notePanel = new NotePanelView(m_notesVM.get(), this);
            // The item's notes have no document: their citation links go
            // through the library's chat.
            m_notePanel->editorView()->setCitationChat(
                [state = m_appState] { return state ? state->ensureLibraryChatVM() : nullptr; });
            m_pages->addWidget(m_notePanel);
        }
        m_pages->setCurrentWidget(m_notePanel);
    } else {
        m_shown = Shown::nothing;
        m_pages->setCurrentWidget(m_empty);
    }
}

void LibraryItemInspector::setupNotesViewModel()
{
    LibraryStore *s = store();
    if (!s)
        return;
    // The item's one notes model: a tab showing the item holds it too.
    std::shared_ptr<NotesViewModel> model = NotesViewModel::shared(NoteService(s->database()), m_item.storageKey);
    // Still the same model, so the panel built on it remains valid and only the contents are
    // refreshed.
    if (model == m_notesVM) {
        m_notesVM->loadNotes();
        return;
    }
    if (m_notePanel) {
        // The panel of the old model goes with it.
        m_pages->removeWidget(m_notePanel);
        delete m_notePanel;
        m_notePanel = nullptr;
    }
    m_notesVM = std::move(model);
    // The visible notes page was deleted above; evaluate() builds its replacement for the new
    // model. On another tab this waits until the notes are opened.
    if (m_shown == Shown::notes)
        evaluate();
}

void LibraryItemInspector::readStoredCover()
{
    LibraryStore *s = store();
    if (!s)
        return;
    // Each read takes a number, and only the answer to the latest counts. If read 4 for one item
    // is followed by read 5 for another, the answer to 4 is dropped however late it comes; the
    // same holds for two reads of one item, where the older bytes could otherwise win.
    const quint64 serial = ++m_coverReadSerial;
    const QUuid id = m_item.id;
    whenFinished(s->cover(m_item), this, [this, serial, id](const std::optional<QByteArray> &bytes) {
        if (serial != m_coverReadSerial || id != m_item.id)
            return; // a later read answers
        // The first answer for an item counts as a change even when it holds no cover:
        // m_storedCoverFor is what tells "has none" from "not known yet". Later identical answers
        // stop here, which spares a rebuild on store changes that leave the cover alone.
        const bool changed = m_storedCoverFor != id || bytes != m_storedCover;
        if (!changed)
            return;
        m_storedCover = bytes;
        m_storedCoverFor = id;
        if (!bytes && isVisible())
            loadGeneratedCover();
        rebuildColumn();
    });
}

void LibraryItemInspector::loadGeneratedCover()
{
    if (m_storedCoverFor != m_item.id)
        return; // the stored cover's read has not answered yet
    // Whatever was generated earlier is dropped first, so each return below leaves no generated
    // cover behind.
    m_generatedCover.reset();
    m_generatedFor.reset();
    if (!m_appState || !wantsGeneratedCover(m_item, m_storedCover) || !m_appState->coverService())
        return;
    // Showings and reads can both ask while a cover is being made; one run per item is enough.
    if (m_coverRunningFor == m_item.id)
        return;
    const std::optional<QString> path = m_item.primaryFilePath();
    if (!path)
        return;
    LibraryStore *s = store();
    if (!s)
        return;
    const LibraryItem item = m_item;
    // Noted before the call, so that the callback finds it whenever it comes. The item is copied
    // as well, because m_item may be another one by then.
    m_coverRunningFor = item.id;
    // Bound to the store, not the panel: a cover made for an item is stored
    // for it even when the panel has moved on or closed meanwhile.
    const QPointer<LibraryItemInspector> self(this);
    const QPointer<LibraryStore> target(s);
    m_appState->coverService()->generateHTMLCover(*path, s, [self, target, item](std::optional<QByteArray> bytes) {
        // Clears the mark only if it still names this item. If the panel went from A to B and
        // started B's cover, the end of A's run must not make B look finished.
        if (self && self->m_coverRunningFor == item.id)
            self->m_coverRunningFor.reset();
        // Nothing could be made. The mark is already cleared, so a later showing can try again.
        if (!bytes)
            return;
        if (target)
            target->updateCover(item, *bytes);
        if (!self || self->m_item.id != item.id)
            return; // shown only for the item it was made for
        self->m_generatedCover = bytes;
        self->m_generatedFor = item.id;
        self->rebuildColumn();
    });
}

std::optional<QByteArray> LibraryItemInspector::shownCover() const
{
    return shownCoverBytes(m_item.id, m_storedCover, m_generatedCover, m_generatedFor);
}

bool LibraryItemInspector::showsCoverImage() const
{
    const auto bytes = shownCover();
    return bytes && !decodedCover(*bytes).isNull();
}

// Null for a name without an editor, and on the reference tab, where no editors are built. The
// button belongs to the current column, so callers should not keep it across a rebuild. The same
// goes for addOptionButton().
QToolButton *LibraryItemInspector::singleSelectButton(const QString &propertyName) const
{
    return m_singleSelects.value(propertyName);
}

QToolButton *LibraryItemInspector::addOptionButton(const QString &propertyName) const
{
    return m_addButtons.value(propertyName);
}

QStringList LibraryItemInspector::chipNames(const QString &propertyName) const
{
    return m_chips.value(propertyName);
}

// Leaves m_item as it is. The "Add" row gives way to the editor once the item comes back through
// setItem() with its metadata.
void LibraryItemInspector::createEmptyMetadata()
{
    LibraryStore *s = store();
    if (!s || !m_appState || !m_appState->referenceService())
        return;
    (void)ReferenceAutoFill::of(*s).createEmptyMetadata(m_item, *m_appState->referenceService());
}

void LibraryItemInspector::removeOption(const QUuid &propertyId, const QUuid &optionId)
{
    if (LibraryStore *s = store())
        s->removeItemSelectValue(m_item.id, propertyId, optionId);
}

void LibraryItemInspector::chooseSingleSelect(const QUuid &propertyId, const std::optional<QUuid> &optionId)
{
    LibraryStore *s = store();
    if (!s)
        return;
    // The property is looked up afresh because the menu that led here holds only ids and may be
    // older than the store's present definitions. An id that is no longer found writes nothing.
    for (const PropertyDefinition &property : s->properties()) {
        if (property.id != propertyId)
            continue;
        std::optional<PropertyOption> chosen;
        for (const PropertyOption &option : property.options)
            if (optionId && option.id == *optionId)
                chosen = option;
        // An option deleted since the menu was built ends here. Carried on, it would look the same
        // as choosing "None" and clear the item's value.
        if (optionId && !chosen)
            return;
        // Decided by comparing the present option with the chosen one; a result that is neither
        // set nor remove writes nothing.
        const SingleSelectWrite write = singleSelectWrite(currentOption(m_item, property), chosen);
        if (write.kind == SingleSelectWrite::Kind::set)
            s->setItemSelectValue(m_item.id, property, write.option->id);
        else if (write.kind == SingleSelectWrite::Kind::remove)
            s->removeItemSelectValue(m_item.id, property.id, write.option->id);
        // Leaves the loop straight after the write, so the definitions are not walked any further
        // once the store has changed.
        return;
    }
}

void LibraryItemInspector::rebuildColumn()
{
    // Moving the focus out of the reference editor saves, and the store's
    // new revision brings the host back here: that rebuild waits its turn.
    if (m_inRebuild) {
        // However many requests arrive during one rebuild, a single one is queued. The flag is
        // cleared before that run, so a request made within it can queue the next.
        if (!m_rebuildPending) {
            m_rebuildPending = true;
            QTimer::singleShot(0, this, [this] {
                m_rebuildPending = false;
                rebuildColumn();
            });
        }
        return;
    }
    // Restores the flag on every way out, including the early return below.
    const QScopedValueRollback<bool> busy(m_inRebuild, true);
    if (m_tab == MetadataInspectorTab::reference && m_reference && m_item.referenceMetadata && m_column) {
        // Nothing but the editor to update: rebuilding around it would move
        // the keyboard focus out of the field being edited.
        m_reference->setItem(LibraryItem(m_item));
        return;
    }
    // The reference editor survives the rebuild, so its edit state does.
    ReferenceMetadataView *keep = nullptr;
    if (m_reference && m_item.referenceMetadata) {
        // Taken out of the old column, because replacing the scroll area's widget at the end
        // deletes that column with all its children.
        keep = m_reference;
        keep->setParent(nullptr);
    } else {
        delete m_reference;
    }
    // What follows describes the column about to be deleted. The maps hold plain pointers to its
    // buttons, so they are emptied before the new column fills them, and they stay empty on the
    // reference tab.
    m_reference = nullptr;
    m_addReference = nullptr;
    m_editorNames.clear();
    m_sectionTitles.clear();
    m_collectionNames.clear();
    m_fileRows.clear();
    m_singleSelects.clear();
    m_addButtons.clear();
    m_chips.clear();

    auto *column = new QWidget;
    auto *v = new QVBoxLayout(column);
    v->setContentsMargins(10, 10, 10, 10);
    v->setSpacing(1);
    if (m_tab == MetadataInspectorTab::reference) {
        v->addWidget(sectionHeader(QStringLiteral("Reference"), column));
        auto *content = new QWidget(column);
        auto *h = new QVBoxLayout(content);
        h->setContentsMargins(6, 0, 6, 0);
        // Metadata, store and service are all required; if one is missing, the row with the "Add"
        // button is shown instead.
        if (m_item.referenceMetadata && m_appState && store() && m_appState->referenceService()) {
            m_reference = keep ? keep : new ReferenceMetadataView(m_item, store(), m_appState->referenceService());
            // Ownership has passed to the new column, so the delete further down must no longer
            // see this editor.
            keep = nullptr;
            m_reference->setParent(content);
            m_reference->setItem(LibraryItem(m_item));
            h->addWidget(m_reference);
        } else {
            auto *row = new QHBoxLayout;
            row->setSpacing(6);
            row->addWidget(plainLabel(QStringLiteral("No reference data"), style::systemFont(13), style::primary(0.2), content));
            row->addStretch(1);
            m_addReference = new QPushButton(QStringLiteral("Add"), content);
            m_addReference->setFont(style::systemFont(11));
            // Queued because the new metadata leads to a rebuild that deletes this button, which
            // must not happen inside its own clicked signal.
            connect(m_addReference, &QPushButton::clicked, this,
                    [this] { QMetaObject::invokeMethod(this, &LibraryItemInspector::createEmptyMetadata, Qt::QueuedConnection); });
            row->addWidget(m_addReference);
            h->addLayout(row);
        }
        v->addWidget(content);
    } else {
        v->addWidget(buildInfo(column));
    }
    // Removes an editor the new column had no place for, as when switching to the info tab. After
    // it has been reused this is null, and deleting null does nothing.
    delete keep;
    v->addStretch(1);
    m_column = column;
    m_scroll->setWidget(column); // deletes the old column
}

// Builds the cover, the property editors, the collections and the file rows from m_item as it is
// now. The names and values shown are also noted in lists, in display order, so these must be
// filled in step with the labels.
QWidget *LibraryItemInspector::buildInfo(QWidget *parent)
{
    auto *info = new QWidget(parent);
    auto *v = new QVBoxLayout(info);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(1);

    const std::optional<QByteArray> bytes = shownCover();
    // No bytes and bytes that fail to decode both give a null image, for which CoverView draws its
    // placeholder with the symbol and title.
    QImage image = bytes ? decodedCover(*bytes) : QImage();
    m_cover = new CoverView(image, m_item.iconName(), m_item.title, info);
    v->addWidget(m_cover);

    auto *editors = new QWidget(info);
    auto *ev = new QVBoxLayout(editors);
    ev->setContentsMargins(6, 0, 6, 0);
    ev->setSpacing(20);
    if (LibraryStore *s = store())
        for (const PropertyDefinition &property : editableProperties(s->properties()))
            ev->addWidget(buildPropertyEditor(property, editors));
    v->addWidget(editors);

    v->addWidget(sectionHeader(QStringLiteral("Collections"), info));
    m_sectionTitles << QStringLiteral("Collections");
    auto *collections = new QWidget(info);
    auto *cv = new QVBoxLayout(collections);
    cv->setContentsMargins(6, 0, 6, 0);
    cv->setSpacing(2);
    if (m_item.collections.isEmpty()) {
        cv->addWidget(plainLabel(QStringLiteral("None"), style::systemFont(13), style::primary(0.2), collections));
        m_collectionNames << QStringLiteral("None");
    }
    for (const PDFCollection &collection : m_item.collections) {
        auto *row = new QHBoxLayout;
        row->setSpacing(2);
        auto *glyph = new QLabel(collections);
        glyph->setPixmap(symbols::pixmap(collection.icon, style::primary(0.6), 13, devicePixelRatioF()));
        row->addWidget(glyph);
        row->addWidget(plainLabel(collection.name, style::systemFont(13), style::primaryText(), collections), 1);
        cv->addLayout(row);
        m_collectionNames << collection.name;
    }
    v->addWidget(collections);

    v->addWidget(sectionHeader(QStringLiteral("File"), info));
    m_sectionTitles << QStringLiteral("File");
    auto *file = new QWidget(info);
    auto *fv = new QVBoxLayout(file);
    fv->setContentsMargins(6, 0, 6, 0);
    fv->setSpacing(2);
    for (const InfoRow &r : fileInfoRows(m_item)) {
        auto *row = new QHBoxLayout;
        auto *name = plainLabel(r.label, style::systemFont(14), style::primary(0.6), file);
        name->setFixedWidth(70);
        // A long value wraps over several lines; aligning both the text and its cell to the top
        // keeps the label level with the first of them.
        name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        row->addWidget(name, 0, Qt::AlignTop);
        auto *value = plainLabel(r.value, style::systemFont(14), style::primary(0.6), file);
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(value, 1);
        fv->addLayout(row);
        m_fileRows.append({r.label, r.value});
    }
    v->addWidget(file);
    return info;
}

// Builds one of two forms: a button with a menu for a single-select property, or a row of chips
// ending in a plus button for the other types. Either is entered under the property's name, so
// with two properties of the same name the one built later is found.
QWidget *LibraryItemInspector::buildPropertyEditor(const PropertyDefinition &property, QWidget *parent)
{
    auto *editor = new QWidget(parent);
    auto *v = new QVBoxLayout(editor);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);
    v->addWidget(plainLabel(property.name, style::systemFont(14, QFont::DemiBold), style::primary(0.6), editor));
    m_editorNames << property.name;
    // The callbacks below outlive the property reference, so they capture a copy of the id.
    const QUuid propertyId = property.id;

    if (property.type == PropertyType::singleSelect) {
        const std::optional<PropertyOption> current = currentOption(m_item, property);
        auto *button = new QToolButton(editor);
        button->setAutoRaise(true);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setFont(style::systemFont(13));
        button->setText(current ? current->name : QStringLiteral("None"));
        button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0px; }"
                                             "QToolButton::menu-indicator { image: none; width: 0px; }"));
        if (current)
            button->setIcon(QIcon(dot(colorFromHex(current->colorHex), devicePixelRatioF())));
        QPalette p = button->palette();
        p.setColor(QPalette::ButtonText, current ? style::primaryText() : style::primary(0.2));
        button->setPalette(p);
        // setMenu() does not take ownership; the button as parent is what deletes the menu with
        // the column.
        auto *menu = new QMenu(button);
        QAction *none = menu->addAction(QStringLiteral("None"));
        if (!current)
            none->setIcon(symbols::icon(QStringLiteral("checkmark"), style::primaryText()));
        connect(none, &QAction::triggered, this, [this, propertyId] {
            // An empty option id stands for "None". The write is queued because it can bring a
            // rebuild that deletes the menu whose signal is still being delivered.
            QMetaObject::invokeMethod(this, [this, propertyId] { chooseSingleSelect(propertyId, std::nullopt); },
                                      Qt::QueuedConnection);
        });
        menu->addSeparator();
        for (const PropertyOption &option : property.options) {
            // With no current option this is false throughout, and the check mark is on "None"
            // instead.
            const bool isCurrent = current && current->id == option.id;
            QAction *a = menu->addAction(
                symbols::icon(isCurrent ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle.fill"),
                              colorFromHex(option.colorHex)),
                option.name);
            const QUuid optionId = option.id;
            connect(a, &QAction::triggered, this, [this, propertyId, optionId] {
                QMetaObject::invokeMethod(this, [this, propertyId, optionId] { chooseSingleSelect(propertyId, optionId); },
                                          Qt::QueuedConnection);
            });
        }
        button->setMenu(menu);
        auto *row = new QHBoxLayout;
        row->setSpacing(2);
        row->addWidget(button);
        auto *chevron = new QLabel(editor);
        chevron->setPixmap(symbols::pixmap(QStringLiteral("chevron.up.chevron.down"), style::tertiaryText(), 9,
                                           devicePixelRatioF()));
        row->addWidget(chevron);
        row->addStretch(1);
        v->addLayout(row);
        m_singleSelects.insert(property.name, button);
        return editor;
    }

    auto *chips = new QWidget(editor);
    auto *flow = new FlowLayout(chips, 2);
    flow->setContentsMargins(0, 0, 0, 0);
    QStringList names;
    for (const PropertyValue &value : valuesOf(m_item, property)) {
        // A value without an option has no name or colour to draw, so it gets no chip and no entry
        // in the names.
        if (!value.option)
            continue;
        const QUuid optionId = value.option->id;
        flow->addWidget(new OptionChip(*value.option, [this, propertyId, optionId] { removeOption(propertyId, optionId); },
                                       chips));
        names << value.option->name;
    }
    m_chips.insert(property.name, names);
    // A child of the chip area and added to the flow last, so it follows the final chip onto a new
    // line, or stands alone when the item has no options.
    auto *add = new QToolButton(chips);
    add->setObjectName(QStringLiteral("vesk_add_option"));
    add->setFixedSize(20, 20);
    add->setAutoRaise(true);
    add->setPopupMode(QToolButton::InstantPopup);
    add->setIcon(symbols::icon(QStringLiteral("plus"), style::primary(0.6), 10));
    add->setIconSize(QSize(10, 10));
    // HexArgb keeps the colour's alpha, which the default name format leaves out; the faint tint
    // would turn solid.
    add->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 4px; background: %1; }"
                                      "QToolButton::menu-indicator { image: none; width: 0px; }")
                           .arg(style::primary(0.07).name(QColor::HexArgb)));
    auto *menu = new QMenu(add);
    // Copies, since the menu opens long after this function has returned. They do not go stale: a
    // changed item rebuilds the column and this menu with it.
    const LibraryItem item = m_item;
    const PropertyDefinition definition = property;
    QPointer<LibraryStore> s = store();
    // The menu shows the item as the panel holds it when it opens.
    connect(menu, &QMenu::aboutToShow, menu, [menu, item, definition, s] {
        // Filled at each opening, so the entries of the last one must go first or they would
        // appear twice.
        menu->clear();
        PropertyOptionAssignmentMenuItems::fill(menu, item, definition, s);
    });
    add->setMenu(menu);
    flow->addWidget(add);
    m_addButtons.insert(property.name, add);
    v->addWidget(chips);
    return editor;
}

} // namespace vesk
