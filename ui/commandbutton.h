#pragma once

#include <QString>

class QAbstractButton;
class QAction;

// How a button shows a command of `Commands`. The button runs the command, so what a click does
// and the shortcut its tooltip names are written once, in the command; the button keeps its
// own look (icon, size) and may call the command by a name of its own.
//
// Not QToolButton::setDefaultAction: that copies the action's text, icon, tooltip and enabled
// state onto the button, and the views need otherwise: the mute button reads "Silenciar (M)"
// while the menu item reads "Activar sonido"; the panel's "plus" is "Añadir archivos" where
// the menu has "Abrir archivos…"; the transport's "Anterior" is disabled without a current
// entry while the menu's never is.
struct CommandButton {
    enum class ToolTip {
        NameAndShortcut, // "Silenciar (M)", with the command's current shortcut
        Name,            // the name alone
        None,            // no tooltip
    };
    enum class Enabled {
        WithCommand, // enabled while the command is
        OwnRule,     // the view sets it; clicks still run the command
    };
    enum class AccessibleName {
        Name,    // what screen readers say is the name alone
        ToolTip, // the whole tooltip
    };

    // The command's name on this button; empty: the command's current text.
    QString name = {};
    ToolTip toolTip = ToolTip::NameAndShortcut;
    Enabled enabled = Enabled::WithCommand;
    AccessibleName accessibleName = AccessibleName::Name;
};

// Makes a click on `button` run `command`, and keeps the tooltip, the accessible name and (with
// Enabled::WithCommand) the enabled state following the command's text, shortcut and state.
void bindButton(QAbstractButton* button, QAction* command, const CommandButton& look = {});
