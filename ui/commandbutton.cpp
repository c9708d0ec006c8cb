/*
 * Connects a button to a command in both directions: clicks trigger the command, and its changes
 * update the button through one closure, which also sets the initial state.
 */
#include "ui/commandbutton.h"

#include "ui/shortcuttext.h"

#include <QAbstractButton>
#include <QAction>

void bindButton(QAbstractButton* button, QAction* command, const CommandButton& look)
{
    QObject::connect(button, &QAbstractButton::clicked, command, &QAction::trigger);
    // Captured by value, since the closure outlives this call.
    const auto follow = [button, command, look] {
        const QString name = look.name.isEmpty() ? command->text() : look.name;
        QString toolTip;
        if (look.toolTip == CommandButton::ToolTip::NameAndShortcut)
            toolTip = toolTipWithShortcut(name, command->shortcut());
        else if (look.toolTip == CommandButton::ToolTip::Name)
            toolTip = name;
        // Writes only real differences, so unrelated changes to the command leave the button
        // alone.
        if (button->toolTip() != toolTip)
            button->setToolTip(toolTip);
        const QString accessible =
            look.accessibleName == CommandButton::AccessibleName::ToolTip ? toolTip : name;
        if (button->accessibleName() != accessible)
            button->setAccessibleName(accessible);
        if (look.enabled == CommandButton::Enabled::WithCommand &&
            button->isEnabled() != command->isEnabled())
            button->setEnabled(command->isEnabled());
    };
    // With the button as context, the connection ends when the button goes.
    QObject::connect(command, &QAction::changed, button, follow);
    follow();
}
