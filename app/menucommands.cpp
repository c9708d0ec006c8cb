/*
 * Fills the menu bar from the window's commands, adding only the menu titles and separators
 * itself. Menus and entries appear in the order of the calls, so that order is the layout the user
 * sees.
 */
#include "app/menucommands.h"

#include "app/speedmenu.h"
#include "ui/commands.h"
#include "ui/recentmenu.h"

#include <QMenu>
#include <QMenuBar>

void buildMenuBar(QMenuBar& bar, const Commands& commands)
{
    QMenu* file = bar.addMenu(QStringLiteral("&Archivo"));
    file->addAction(commands.openFiles());
    // QMenu::addMenu does not take ownership of a menu made elsewhere, unlike bar.addMenu with a
    // title, whose menu belongs to the bar.
    file->addMenu(makeRecentMenu(commands, &bar));
    file->addSeparator();
    file->addAction(commands.quit());

    QMenu* playback = bar.addMenu(QStringLiteral("&Reproducción"));
    playback->addAction(commands.playPause());
    playback->addAction(commands.previous());
    playback->addAction(commands.next());
    playback->addSeparator();
    playback->addAction(commands.skipBackward());
    playback->addAction(commands.skipForward());
    playback->addSeparator();
    playback->addAction(commands.mute());
    playback->addAction(commands.volumeUp());
    playback->addAction(commands.volumeDown());
    playback->addAction(commands.stop());

    // Called between Reproducción and Ventana because its place here decides where Velocidad
    // appears.
    addSpeedMenu(bar, *commands.speed());

    QMenu* window = bar.addMenu(QStringLiteral("&Ventana"));
    window->addAction(commands.minimize());
    window->addSeparator();
    window->addAction(commands.fullScreen());

    QMenu* help = bar.addMenu(QStringLiteral("A&yuda"));
    help->addAction(commands.help());
    help->addSeparator();
    help->addAction(commands.about());
}
