/*
 * Appends a menu of the actions SpeedCommands supplies, so its place in the bar depends on when
 * this is called.
 */
#include "app/speedmenu.h"

#include "ui/speedcommands.h"

#include <QMenu>
#include <QMenuBar>

void addSpeedMenu(QMenuBar& bar, const SpeedCommands& speed)
{
    QMenu* menu = bar.addMenu(QStringLiteral("V&elocidad"));
    menu->addAction(speed.slower());
    menu->addAction(speed.faster());
    menu->addAction(speed.normal());
    menu->addSeparator();
    menu->addActions(speed.steps());
}
