/*
 * Lets the user set, replace or delete one keyring value while showing only whether it exists.
 * Showing the row starts load; save and remove write through the worker pool, and each of the
 * three takes a new number from m_generation so that a late answer to an older call cannot
 * overwrite a newer state. The answers change m_hasValue, m_editing and m_busy, and refresh then
 * picks the visible controls from these flags. The row reuses the layout, font and background
 * helpers of BinRow.
 */
#include "settings/views/EnvRow.h"

#include "VeskAI/KeychainService.h"
#include "ui/SymbolMap.h"
#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "settings/views/BinRow.h"
#include "settings/views/SettingsForm.h"
#include "platform/core/FutureWatch.h"
#include "platform/core/WorkerPool.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

namespace vesk {

namespace {

QToolButton *symbolButton(const QString &symbol, const QColor &colour, const QString &tip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(symbols::icon(symbol, colour, 10));
    button->setIconSize(QSize(10, 10));
    button->setToolTip(tip);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// Builds every control at once and leaves the choice of visible ones to refresh. The keyring is
// not read here but in showEvent, so until the first load answers the row looks like one without a
// value.
EnvRow::EnvRow(QString skillName, agent::EnvRequirement env, QWidget *parent)
    : QWidget(parent), m_skillName(std::move(skillName)), m_env(std::move(env))
{
    setObjectName(QStringLiteral("envRow"));
    const RequirementRowParts parts = makeRequirementRow(this, m_env.name);
    QHBoxLayout *row = parts.row;
    QVBoxLayout *lines = parts.lines;
    QHBoxLayout *nameLine = parts.nameLine;
    m_status = parts.status;
    m_tag = new QLabel(tr("optional"), this);
    m_tag->setObjectName(QStringLiteral("envOptionalTag"));
    m_tag->setFont(requirementFont(9));
    m_tag->setContentsMargins(4, 1, 4, 1);
    // HexArgb gives "#AARRGGBB", and replacing two characters from position 1 swaps only the
    // alpha: "#ff808080" becomes "#1a808080", about a tenth opaque. The tag thus gets a pale
    // background in the colour of its own text.
    m_tag->setStyleSheet(QStringLiteral("QLabel { border-radius: 3px; background: %1; color: %2; }")
                             .arg(style::secondaryText().name(QColor::HexArgb).replace(1, 2, QStringLiteral("1a")),
                                  style::secondaryText().name(QColor::HexArgb)));
    m_tag->setVisible(!m_env.isRequired());
    nameLine->addWidget(m_tag);
    nameLine->addStretch(1);
    if (m_env.description) {
        auto *description = new QLabel(*m_env.description, this);
        description->setTextFormat(Qt::PlainText);
        description->setWordWrap(true);
        description->setFont(requirementFont(10));
        settings_form::setTextColour(description, style::secondaryText());
        lines->addWidget(description);
    }
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("envError"));
    m_error->setFont(requirementFont(10));
    settings_form::setTextColour(m_error, style::systemRed());
    lines->addWidget(m_error);
    row->addLayout(lines, 1);

    m_field = new QLineEdit(this);
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setPlaceholderText(tr("Value"));
    m_field->setFixedWidth(180);
    connect(m_field, &QLineEdit::returnPressed, this, &EnvRow::save);
    m_save = new QPushButton(tr("Save"), this);
    m_save->setDefault(true);
    connect(m_save, &QPushButton::clicked, this, &EnvRow::save);
    m_cancel = new QPushButton(tr("Cancel"), this);
    connect(m_cancel, &QPushButton::clicked, this, &EnvRow::cancel);
    m_mask = new QLabel(tr("\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022"), this);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(10);
    m_mask->setFont(mono);
    settings_form::setTextColour(m_mask, style::tertiaryText());
    m_edit = symbolButton(namedSymbol(u"pencil"), style::primaryText(), tr("Edit"), this);
    connect(m_edit, &QToolButton::clicked, this, &EnvRow::startEditing);
    m_trash = symbolButton(namedSymbol(u"trash"), style::systemRed(), tr("Delete"), this);
    connect(m_trash, &QToolButton::clicked, this, &EnvRow::remove);
    m_set = new QPushButton(tr("Set"), this);
    connect(m_set, &QPushButton::clicked, this, &EnvRow::startEditing);
    // The list type is spelled out because the controls have different classes and the compiler
    // could not deduce a common one. The order here is the order on screen.
    for (QWidget *control : std::initializer_list<QWidget *>{m_field, m_save, m_cancel, m_mask, m_edit, m_trash, m_set})
        row->addWidget(control);
    for (QPushButton *button : {m_save, m_cancel, m_set})
        button->setFont(requirementFont(11));
    refresh();
}

// The text now in the editor, not the stored value.
QString EnvRow::value() const { return m_field->text(); }

void EnvRow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    load();
}

// Does not set m_busy, so the user can start a save or a delete while the read is still running.
void EnvRow::load()
{
    const quint64 generation = ++m_generation;
    whenFinished(QtConcurrent::run(workerPool(), [skill = m_skillName, name = m_env.name] {
        // Only the presence leaves the worker; the value itself is dropped there.
        return ai::KeychainService::skillEnvValue(skill, name).has_value();
    }), this, [this, generation](bool stored) {
        // If load took number 3 and a save then took 4, this answer finds 3 != 4 and is dropped.
        // Otherwise a "not stored" read before the save could hide the value just saved.
        if (generation != m_generation)
            return;
        m_hasValue = stored;
        m_loaded = true;
        refresh();
        emit settled();
    });
}

void EnvRow::startEditing()
{
    m_editing = true;
    m_field->clear(); // the stored value never comes back into the field
    m_error->clear();
    refresh();
    m_field->setFocus();
}

// Reached from both the Return key and the button. The m_busy test lets only one write run, so a
// second trigger for the same input does nothing.
void EnvRow::save()
{
    const QString value = m_field->text();
    if (value.isEmpty() || m_busy)
        return; // the editor stays open, nothing is stored
    m_busy = true;
    const quint64 generation = ++m_generation;
    refresh();
    whenFinished(QtConcurrent::run(workerPool(), [value, skill = m_skillName, name = m_env.name] {
        return ai::KeychainService::setSkillEnvValue(value, skill, name);
    }), this, [this, generation](bool stored) {
        // Cleared whatever the number says, since otherwise a superseded save would leave Save and
        // Delete disabled.
        m_busy = false;
        if (generation == m_generation) {
            if (stored) {
                m_hasValue = true;
                m_editing = false;
                m_field->clear();
                m_error->clear();
            } else {
                // m_editing and the field stay as they are, so the user can try again without
                // typing the value a second time.
                m_error->setText(tr(kStoreFailedMessage));
            }
        }
        refresh();
        emit settled();
    });
}

void EnvRow::cancel()
{
    m_editing = false;
    m_field->clear();
    m_error->clear();
    refresh();
}

// Shares m_busy with save, so a delete and a store started from this row do not overlap.
void EnvRow::remove()
{
    if (m_busy)
        return;
    m_busy = true;
    const quint64 generation = ++m_generation;
    refresh();
    whenFinished(QtConcurrent::run(workerPool(), [skill = m_skillName, name = m_env.name] {
        ai::KeychainService::deleteSkillEnvValue(skill, name);
    }), this, [this, generation] {
        m_busy = false;
        if (generation == m_generation)
            m_hasValue = false;
        refresh();
        emit settled();
    });
}

// Shows one of three sets: the editor while editing, mask with pencil and trash for a stored
// value, or the "Set" button. Without a value the circle is orange for a required variable and
// faint for an optional one.
void EnvRow::refresh()
{
    if (m_hasValue)
        m_status->setPixmap(
            symbols::pixmap(namedSymbol(u"checkmark.circle.fill"), style::systemGreen(), 14, devicePixelRatioF()));
    else
        m_status->setPixmap(symbols::pixmap(namedSymbol(u"circle"),
                                            m_env.isRequired() ? QColor(0xff, 0x95, 0x00) : style::primary(0.6 * 0.4),
                                            14, devicePixelRatioF()));
    m_field->setVisible(m_editing);
    m_save->setVisible(m_editing);
    m_cancel->setVisible(m_editing);
    m_save->setEnabled(!m_busy);
    m_mask->setVisible(!m_editing && m_hasValue);
    m_edit->setVisible(!m_editing && m_hasValue);
    m_trash->setVisible(!m_editing && m_hasValue);
    m_trash->setEnabled(!m_busy);
    m_set->setVisible(!m_editing && !m_hasValue);
    // Visibility follows the text, so the methods that change the message call refresh afterwards.
    m_error->setVisible(!m_error->text().isEmpty());
}

void EnvRow::paintEvent(QPaintEvent *) { paintRequirementBackground(this); }

} // namespace vesk
