/*
 * Builds the page for one skill, from the back button and header down to its setup rows and
 * folder, all in the constructor. The installed, disabled and update flags choose which controls
 * are created at all, where a catalogue item would hide and show them. Buttons and rows report
 * through m_callbacks, and the handlers here change nothing in the view themselves. After
 * construction, setRefreshToken() passes a new token to the dependency rows. LiquidGlassButton,
 * used for the way back, paints itself, and its size hint and its painting share the same margins.
 */
#include "settings/views/SkillDetailView.h"

#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "settings/SkillCatalog.h"
#include "settings/views/BinRow.h"
#include "settings/views/EnvRow.h"
#include "settings/views/SettingsForm.h"
#include "settings/views/SkillIconTile.h"
#include "settings/views/SkillToggleSwitch.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vesk {

namespace {

qreal detailGlobalSize() { return style::bodyFont().pixelSize() + 1; }

// Plain text is set explicitly because QLabel by default guesses the format, and a name,
// description or path that looks like markup would be rendered instead of shown as written.
QLabel *plainLabel(const QString &text, const QFont &font, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    settings_form::setTextColour(label, colour);
    return label;
}

// Cuts a path to at most two lines of the label's width.
QString twoLines(const QString &text, const QFontMetrics &metrics, int width)
{
    // The path is measured as one line against twice the width. With a width of 700, a path of
    // 1400 pixels is returned whole. A width of zero or less gives nothing to measure against, so
    // the text is returned uncut.
    if (width <= 0 || metrics.horizontalAdvance(text) <= 2 * width)
        return text;
    // The middle is cut so that both the start of the path and the skill's own folder stay
    // readable. Two average characters are held back because wrapped lines seldom fill their
    // width: at 700 and an average of 8, the limit is 1384 pixels.
    return metrics.elidedText(text, Qt::ElideMiddle, 2 * width - metrics.averageCharWidth() * 2);
}

} // namespace

LiquidGlassButton::LiquidGlassButton(const QString &symbol, const QString &text, QWidget *parent)
    : QPushButton(text, parent), m_symbol(symbol)
{
    setCursor(Qt::PointingHandCursor);
    setFont(style::systemFont(detailGlobalSize(), QFont::Medium));
}

QSize LiquidGlassButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The sums mirror paintEvent(): padding 12 on each side, a symbol of 14, a gap of 6, and 8 for
    // the margins around the box in each direction. A text 40 wide and 16 high gives 92 by 38;
    // painting then takes off 8 by 8 for the box and 24 by 14 for the padding, leaving 60 by 16,
    // of which the text gets 40 after the symbol and gap. Change the two together.
    return {12 + 14 + 6 + metrics.horizontalAdvance(text()) + 12 + 8, 7 + metrics.height() + 7 + 8};
}

void LiquidGlassButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The box is smaller than the widget to leave room for the shadow, with more below than above
    // because the shadow is shifted down.
    QRectF box = QRectF(rect()).adjusted(4, 2, -4, -6);
    if (isDown()) {
        // Moving the origin to the centre and back makes the button shrink in place; scaling alone
        // would also pull it towards the top left corner. Everything painted afterwards, shadow
        // and text included, shrinks with it.
        const QPointF centre = box.center();
        painter.translate(centre);
        painter.scale(0.98, 0.98);
        painter.translate(-centre);
    }
    QPainterPath shape;
    shape.addRoundedRect(box, 12, 12);
    // Four filled shapes, from the widest to the narrowest, overlap to fake a soft edge. Each has
    // an alpha of int(3.825), which is 3, so the shadow is faintest at the outer rim, where only
    // one shape covers it, and builds up inwards.
    for (int i = 4; i >= 1; --i) { // shadow: black 6%, 3 down
        QPainterPath ring;
        ring.addRoundedRect(box.translated(0, 3).adjusted(-i, -i, i, i), 12 + i, 12 + i);
        painter.fillPath(ring, QColor(0, 0, 0, int(255 * 0.06 / 4)));
    }
    QColor material = palette().color(QPalette::Window);
    material.setAlphaF(0.72);
    painter.fillPath(shape, material);
    painter.fillPath(shape, isDown() ? style::primary(0.08) : QColor(255, 255, 255, int(255 * 0.03)));
    painter.setPen(QPen(style::primary(0.1), 1));
    painter.drawPath(shape);
    const QRectF content = box.adjusted(12, 7, -12, -7);
    symbols::paint(painter, QRectF(content.left(), content.top(), 14, content.height()), m_symbol, style::primary(),
                   12);
    painter.setPen(style::primary());
    painter.setFont(font());
    // The 20 skips the symbol's 14 and the gap of 6.
    painter.drawText(content.adjusted(20, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// The skill and the callbacks are moved into members first, so the body must read m_skill and
// m_callbacks and not the emptied parameters. The three flags are read here and not stored by this
// constructor.
SkillDetailView::SkillDetailView(agent::AgentSkill skill, bool isInstalled, bool isDisabled, bool hasUpdate,
                                 qint64 refreshToken, ToolResolver::InstallOptions installOptions,
                                 Callbacks callbacks, QWidget *parent)
    : QWidget(parent), m_skill(std::move(skill)), m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("skillDetailView"));
    const qreal size = detailGlobalSize();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);

    m_back = new LiquidGlassButton(namedSymbol(u"chevron.left"), tr("Skills"), this);
    m_back->setObjectName(QStringLiteral("skillBackButton"));
    // The callback is looked up when the click comes, and an empty one makes the click do nothing.
    // The other handlers below follow the same pattern.
    connect(m_back, &QPushButton::clicked, this, [this] {
        if (m_callbacks.onBack)
            m_callbacks.onBack();
    });
    column->addWidget(m_back, 0, Qt::AlignLeft);

    // Header.
    auto *header = new QHBoxLayout;
    header->setSpacing(14);
    auto *tile = new SkillIconTile(m_skill.icon, m_skill.name, m_skill.baseDir, this);
    header->addWidget(tile, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto *titleRow = new QHBoxLayout;
    titleRow->setSpacing(8);
    auto *title = plainLabel(skills_page::skillDisplayName(m_skill.name), style::systemFont(size + 2, QFont::DemiBold),
                             style::primaryText(), this);
    title->setObjectName(QStringLiteral("skillDetailTitle"));
    titleRow->addWidget(title);
    // m_added, m_description and m_author are each created only when there is something to show,
    // so no empty label takes up spacing in the column.
    if (isInstalled) {
        m_added = new QLabel(this);
        m_added->setObjectName(QStringLiteral("skillAddedLabel"));
        m_added->setTextFormat(Qt::PlainText);
        m_added->setText(QStringLiteral("\u2713 ") + tr("Added"));
        m_added->setFont(style::secondaryFont());
        settings_form::setTextColour(m_added, style::systemGreen());
        titleRow->addWidget(m_added);
    }
    titleRow->addStretch(1);
    texts->addLayout(titleRow);
    if (!m_skill.description.isEmpty()) {
        m_description = plainLabel(m_skill.description, style::bodyFont(), style::secondaryText(), this);
        m_description->setWordWrap(true);
        texts->addWidget(m_description);
    }
    if (m_skill.author) {
        m_author = plainLabel(tr("by ") + m_skill.author->name, style::secondaryFont(), style::tertiaryText(), this);
        texts->addWidget(m_author);
    }
    header->addLayout(texts, 1);

    auto *actions = new QHBoxLayout;
    actions->setSpacing(8);
    // One branch or the other is built, never both: the add button for a skill not installed, else
    // the switch and the remove button, with the update button between them if hasUpdate is set.
    // hasUpdate has no effect on a skill that is not installed.
    if (!isInstalled) {
        m_add = new QPushButton(tr("Add Skill"), this);
        m_add->setObjectName(QStringLiteral("skillDetailAdd"));
        m_add->setDefault(true);
        connect(m_add, &QPushButton::clicked, this, [this] {
            if (m_callbacks.onInstall)
                m_callbacks.onInstall();
        });
        actions->addWidget(m_add);
    } else {
        m_switch = new SkillToggleSwitch(this);
        m_switch->setObjectName(QStringLiteral("skillDetailSwitch"));
        m_switch->setChecked(!isDisabled);
        connect(m_switch, &SkillToggleSwitch::flipRequested, this, [this] {
            if (m_callbacks.onToggle)
                m_callbacks.onToggle();
        });
        actions->addWidget(m_switch);
        auto *enabled = new QLabel(tr("Enabled"), this);
        actions->addWidget(enabled);
        if (hasUpdate) {
            m_update = new QPushButton(tr("Update"), this);
            m_update->setObjectName(QStringLiteral("skillDetailUpdate"));
            m_update->setDefault(true);
            connect(m_update, &QPushButton::clicked, this, [this] {
                if (m_callbacks.onUpdate)
                    m_callbacks.onUpdate();
            });
            actions->addWidget(m_update);
        }
        m_remove = new QPushButton(tr("Remove"), this);
        m_remove->setObjectName(QStringLiteral("skillDetailRemove"));
        QPalette palette = m_remove->palette();
        palette.setColor(QPalette::ButtonText, style::systemRed());
        m_remove->setPalette(palette);
        connect(m_remove, &QPushButton::clicked, this, [this] {
            if (m_callbacks.onUninstall)
                m_callbacks.onUninstall();
        });
        actions->addWidget(m_remove);
    }
    header->addLayout(actions);
    // Without the alignment the actions would be centred against the texts and would drift down as
    // a long description wraps.
    header->setAlignment(actions, Qt::AlignTop);
    column->addLayout(header);

    auto *divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::Window, style::primary(0.1));
    divider->setPalette(dividerPalette);
    column->addWidget(divider);

    // Body: setup, then files.
    auto *body = new QVBoxLayout;
    body->setSpacing(18);
    auto *setup = new QVBoxLayout;
    setup->setSpacing(10);
    setup->addWidget(plainLabel(tr("Setup"), style::systemFont(size - 1, QFont::DemiBold), style::primaryText(), this));
    // A skill with no requirements and one whose requirements leave out bins both end up with an
    // empty list, so the code below tests only for empty. The environment list is read the same
    // way.
    const std::vector<agent::BinRequirement> bins =
        m_skill.requirements ? m_skill.requirements->bins.value_or(std::vector<agent::BinRequirement>{})
                             : std::vector<agent::BinRequirement>{};
    const std::vector<agent::EnvRequirement> envs =
        m_skill.requirements ? m_skill.requirements->env.value_or(std::vector<agent::EnvRequirement>{})
                             : std::vector<agent::EnvRequirement>{};
    // The note appears only if both lists are empty. With one binary and no variables, just the
    // Dependencies group is shown.
    if (bins.empty() && envs.empty()) {
        m_none = plainLabel(tr("No dependencies or environment variables required."), style::secondaryFont(),
                            style::secondaryText(), this);
        setup->addWidget(m_none);
    }
    if (!bins.empty()) {
        auto *group = new QVBoxLayout;
        group->setSpacing(8);
        m_dependencies = plainLabel(tr("Dependencies"), style::secondaryFont(), style::secondaryText(), this);
        group->addWidget(m_dependencies);
        for (const agent::BinRequirement &bin : bins) {
            auto *row = new BinRow(bin, refreshToken, installOptions, this);
            connect(row, &BinRow::installed, this, [this] {
                if (m_callbacks.onBinInstalled)
                    m_callbacks.onBinInstalled();
            });
            // Kept so that setRefreshToken() can reach the rows later; the widgets themselves
            // belong to this view as their parent.
            m_binRows.push_back(row);
            group->addWidget(row);
        }
        setup->addLayout(group);
    }
    if (!envs.empty()) {
        auto *group = new QVBoxLayout;
        group->setSpacing(8);
        m_environment = plainLabel(tr("Environment"), style::secondaryFont(), style::secondaryText(), this);
        group->addWidget(m_environment);
        for (const agent::EnvRequirement &env : envs) {
            auto *row = new EnvRow(m_skill.name, env, this);
            m_envRows.push_back(row);
            group->addWidget(row);
        }
        setup->addLayout(group);
    }
    body->addLayout(setup);

    auto *files = new QVBoxLayout;
    files->setSpacing(8);
    files->addWidget(plainLabel(tr("Files"), style::systemFont(size - 1, QFont::DemiBold), style::primaryText(), this));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // setPixelSize() needs a value above zero. pixelSize() gives -1 for a font sized in points,
    // which would make size 0 and the result -2; the lower bound turns that into 1. A body font of
    // 13 gives 14 and so 12 here.
    mono.setPixelSize(std::max(1, qRound(size - 2)));
    m_folder = plainLabel(m_skill.baseDir, mono, style::tertiaryText(), this);
    m_folder->setObjectName(QStringLiteral("skillFolderPath"));
    m_folder->setWordWrap(true);
    m_folder->setMaximumHeight(QFontMetrics(mono).lineSpacing() * 2 + 2);
    // The label's text may now be shortened, so the tooltip and the folder button both use
    // m_skill.baseDir and never read the path back from the label.
    m_folder->setText(twoLines(m_skill.baseDir, QFontMetrics(mono), 700));
    m_folder->setToolTip(m_skill.baseDir);
    files->addWidget(m_folder);
    m_openFolder = new QPushButton(symbols::icon(namedSymbol(u"folder"), style::primaryText(), 14), tr("Open Skill Folder"),
                                   this);
    m_openFolder->setObjectName(QStringLiteral("skillOpenFolder"));
    connect(m_openFolder, &QPushButton::clicked, this, [this] {
        if (m_callbacks.onOpenFolder)
            m_callbacks.onOpenFolder(m_skill.baseDir);
    });
    files->addWidget(m_openFolder, 0, Qt::AlignLeft);
    body->addLayout(files);
    column->addLayout(body);
    // The stretch takes the spare height, so a short page stays at the top.
    column->addStretch(1);
}

// Passes the token to the dependency rows only; the environment rows take none. For a skill
// without binaries this does nothing.
void SkillDetailView::setRefreshToken(qint64 token)
{
    for (BinRow *row : m_binRows)
        row->setRefreshToken(token);
}

} // namespace vesk
