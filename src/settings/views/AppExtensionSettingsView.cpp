/*
 * Keeps the pane's own copy of the on/off states in m_enabledStates and draws the rows from it.
 * The constructor fills that copy before building any row, because both the switch positions and
 * the icon colours are read from it. A toggled switch goes through setEnabledState, which updates
 * the copy, redraws the icon and then writes the setting. paintIcon alone turns a state into a
 * colour, so changeEvent can call it again when the palette changes.
 */
#include "settings/views/AppExtensionSettingsView.h"

#include "ui/VeskStyle.h"
#include "ui/controls/Symbols.h"
#include "library/support/Preferences.h"
#include "settings/views/SettingsForm.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace vesk {

AppExtensionSettingsView::AppExtensionSettingsView(QWidget *parent) : SettingsPane(parent)
{
    setObjectName(QStringLiteral("extensionSettings"));
    for (AppExtension extension : allCases<AppExtension>())
        m_enabledStates.insert(extension, Preferences::shared().isPluginEnabled(extension));

    QVBoxLayout *column = settings_form::makeColumn(this);
    QFormLayout *form = settings_form::addSection(column, QString());
    for (AppExtension extension : allCases<AppExtension>()) {
        auto *row = new QWidget(this);
        row->setObjectName(toRawValue(extension));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        line->setSpacing(10);

        auto *iconLabel = new QLabel(row);
        iconLabel->setObjectName(kIconName + toRawValue(extension));
        iconLabel->setFixedSize(24, 24);
        iconLabel->setAlignment(Qt::AlignCenter);
        // paintIcon finds the label through this map, so the entry has to exist before the call
        // that ends the loop body.
        m_icons.insert(extension, iconLabel);
        line->addWidget(iconLabel, 0, Qt::AlignVCenter);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *titleLabel = new QLabel(title(extension), row);
        titleLabel->setFont(style::systemFont(13, QFont::Medium));
        QLabel *description = settings_form::caption(extensionDescription(extension), row);
        texts->addWidget(titleLabel);
        texts->addWidget(description);
        line->addLayout(texts, 1);

        auto *toggle = new QCheckBox(row);
        toggle->setObjectName(kSwitchName + toRawValue(extension));
        toggle->setAccessibleName(title(extension));
        // The position is set before toggled is connected, so building the pane writes nothing to
        // Preferences.
        toggle->setChecked(m_enabledStates.value(extension, true));
        connect(toggle, &QCheckBox::toggled, this,
                [this, extension](bool on) { setEnabledState(extension, on); });
        line->addWidget(toggle, 0, Qt::AlignVCenter);

        form->addRow(row);
        paintIcon(extension);
    }
}

void AppExtensionSettingsView::setEnabledState(AppExtension extension, bool enabled)
{
    m_enabledStates.insert(extension, enabled);
    paintIcon(extension);
    // Written last, so code that runs in answer to this call and asks isShownEnabled already gets
    // the new state.
    Preferences::shared().setPluginEnabled(extension, enabled);
}

void AppExtensionSettingsView::paintIcon(AppExtension extension)
{
    QLabel *label = m_icons.value(extension);
    if (!label)
        return;
    const QColor colour = m_enabledStates.value(extension, true) ? style::primaryText() : style::tertiaryText();
    label->setPixmap(symbols::pixmap(icon(extension), colour, 18, devicePixelRatioF()));
}

// The icons are pixmaps with their colour drawn in, so they do not follow a palette change by
// themselves and are painted again.
void AppExtensionSettingsView::changeEvent(QEvent *event)
{
    SettingsPane::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        for (AppExtension extension : allCases<AppExtension>())
            paintIcon(extension);
}

} // namespace vesk
