#include "ui/recentmenu.h"

#include "core/playerstore.h"
#include "core/localpath.h"
#include "core/resumerules.h"
#include "ui/commands.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPointer>

namespace {

// A file name as a menu item's text: "&" would be taken for a shortcut letter.
QString menuText(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

void fill(QMenu& menu, const Commands& commands)
{
    PlayerStore& store = commands.store();
    menu.clear();
    if (const QString problem = store.memoryProblem(); !problem.isEmpty()) {
        QAction* note = menu.addAction(QStringLiteral("No se puede guardar el historial"));
        note->setObjectName(QStringLiteral("memoryProblemNote"));
        note->setToolTip(problem);
        note->setEnabled(false);
        menu.addSeparator();
    }
    const QList<RememberedFile> recent = store.recentFiles();
    if (recent.isEmpty()) {
        menu.addAction(QStringLiteral("Ningún archivo reciente"))->setEnabled(false);
    }
    for (const RememberedFile& file : recent) {
        // Built from the bytes, so a name that is not UTF-8 still opens the file it names.
        const QUrl url = LocalPath::toUrl(file.path);
        QString text = menuText(url.fileName());
        if (file.memory.positionMs)
            text += QStringLiteral(" — ") + ResumeRules::clockText(*file.memory.positionMs);
        QAction* item = menu.addAction(text);
        item->setToolTip(QFile::decodeName(file.path));
        item->setEnabled(LocalPath::isRegularFile(url));
        QObject::connect(item, &QAction::triggered, &store,
                         [&store, url] { store.add({url}, true); });
    }
    menu.addSeparator();
    menu.addAction(commands.startOver());
    menu.addAction(commands.resumeSwitch());
    menu.addSeparator();
    menu.addAction(commands.clearHistory());
}

} // namespace

QMenu* makeRecentMenu(const Commands& commands, QWidget* parent)
{
    auto* menu = new QMenu(QStringLiteral("Abrir reciente"), parent);
    menu->setObjectName(QStringLiteral("recentMenu"));
    menu->setToolTipsVisible(true);
    QPointer<const Commands> guard(&commands);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, guard] {
        if (guard)
            fill(*menu, *guard);
    });
    // Filled at once too, so that the menu's items and shortcuts exist before it first opens.
    fill(*menu, commands);
    return menu;
}
