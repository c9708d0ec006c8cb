/*
 * Builds two menus of checkable track items and keeps them in step with the store. The constructor
 * puts the fixed commands under a separator in each menu, then connects three store signals to
 * followStore(), which gathers labels and ids and hands them to showTracks(). Choosing an item
 * goes the other way and sets the track in the store.
 */
#include "app/trackmenus.h"

#include "core/playerstore.h"
#include "core/tracknames.h"
#include "ui/trackcommands.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>

namespace {

// The menu bar's menu titled `title` ("&Ventana"), if any.
QAction* menuTitled(const QMenuBar& bar, const QString& title)
{
    for (QAction* action : bar.actions()) {
        // text() keeps the mnemonic's "&", so `title` must carry it too.
        if (action->menu() && action->text() == title)
            return action;
    }
    return nullptr;
}

// Menu texts treat "&" as a mnemonic: a title with one shows it.
QString menuText(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

TrackMenus::TrackMenus(QMenuBar& bar, PlayerStore& store, const TrackCommands& commands)
    : QObject(&bar), store_(store)
{
    // Null when the bar has no such menu; insertMenu then appends the new menus at the end.
    QAction* window = menuTitled(bar, QStringLiteral("&Ventana"));
    audio_ = new QMenu(QStringLiteral("A&udio"), &bar);
    audio_->setObjectName(QStringLiteral("audioMenu"));
    subtitles_ = new QMenu(QStringLiteral("&Subtítulos"), &bar);
    subtitles_->setObjectName(QStringLiteral("subtitlesMenu"));
    bar.insertMenu(window, audio_);
    bar.insertMenu(window, subtitles_);

    audioGroup_ = new QActionGroup(this);
    subtitleGroup_ = new QActionGroup(this);
    // Track items are inserted before this separator, which keeps them above the fixed commands.
    audioEnd_ = audio_->addSeparator();
    audio_->addAction(commands.nextAudioTrack());

    subtitlesEnd_ = subtitles_->addSeparator();
    subtitles_->addAction(commands.nextSubtitleTrack());
    subtitles_->addAction(commands.addSubtitleFile());
    subtitles_->addSeparator();
    subtitles_->addAction(commands.delaySubtitles());
    subtitles_->addAction(commands.advanceSubtitles());
    subtitles_->addAction(commands.resetSubtitleDelay());

    const auto follow = [this] { followStore(); };
    connect(&store, &PlayerStore::tracksChanged, this, follow);
    connect(&store, &PlayerStore::hasVideoChanged, this, follow);
    connect(&store, &PlayerStore::playlistChanged, this, follow);
    // Fills the menus from what the store already holds, without waiting for a signal.
    followStore();
}

void TrackMenus::followStore()
{
    QList<int> audioIds;
    for (const engine::Track& track : store_.audioTracks())
        audioIds.append(track.id);
    showTracks(audio_, audioGroup_, audioItems_, audioLabels_,
               TrackNames::labels(store_.audioTracks()), audioIds, store_.audioTrack(), audioEnd_);

    const bool subtitlesShown = store_.acceptsSubtitles();
    QStringList subtitleLabels{QStringLiteral("Desactivados")};
    // Labels and ids pair up by position, so both lists must grow together: tracks with ids 3 and
    // 5 give -1, 3, 5, where -1 belongs to "Desactivados".
    QList<int> subtitleIds{-1};
    if (subtitlesShown) {
        subtitleLabels += TrackNames::labels(store_.subtitleTracks());
        for (const engine::Track& track : store_.subtitleTracks())
            subtitleIds.append(track.id);
    }
    showTracks(subtitles_, subtitleGroup_, subtitleItems_, subtitleLabels_, subtitleLabels,
               subtitleIds, store_.subtitleTrack(), subtitlesEnd_);

    const bool hasAudio = !store_.audioTracks().isEmpty();
    if (audio_->menuAction()->isEnabled() != hasAudio)
        audio_->menuAction()->setEnabled(hasAudio);
    if (subtitles_->menuAction()->isEnabled() != subtitlesShown)
        subtitles_->menuAction()->setEnabled(subtitlesShown);
}

void TrackMenus::showTracks(QMenu* menu, QActionGroup* group, QList<QAction*>& items,
                            QStringList& shownLabels, const QStringList& labels,
                            const QList<int>& ids, int chosen, QAction* before)
{
    // Ids are compared as well as labels, since different tracks can share the same names. The
    // size check comes first because std::equal reads as many ids as there are items.
    const bool sameTracks =
        shownLabels == labels && items.size() == ids.size() &&
        std::equal(items.begin(), items.end(), ids.begin(),
                   [](const QAction* item, int id) { return item->data().toInt() == id; });
    if (!sameTracks) {
        // A deleted QAction leaves its menu and group by itself, so only the list needs clearing.
        qDeleteAll(items);
        items.clear();
        for (qsizetype i = 0; i < ids.size(); ++i) {
            auto* item = new QAction(menuText(labels.at(i)), menu);
            item->setCheckable(true);
            item->setData(ids.at(i));
            group->addAction(item);
            const int id = ids.at(i);
            const bool audio = menu == audio_;
            connect(item, &QAction::triggered, this, [this, id, audio] {
                if (audio)
                    store_.setAudioTrack(id);
                else
                    store_.setSubtitleTrack(id);
            });
            menu->insertAction(before, item);
            items.append(item);
        }
        shownLabels = labels;
    }
    // With ids -1, 3, 5 and `chosen` 3, the second item gets the tick. setChecked() does not emit
    // triggered, so moving the tick never sets the track again.
    for (QAction* item : std::as_const(items)) {
        const bool ticked = item->data().toInt() == chosen;
        if (item->isChecked() != ticked)
            item->setChecked(ticked);
    }
}
