/*
 * Creates the actions for changing the playback speed and keeps them in line with the store.
 * Triggering an action only calls the store; followStore() then reads the store's state back and
 * sets what is enabled and which step is checked. It runs after construction, on rate and playlist
 * changes, and after a click on a step.
 */
#include "ui/speedcommands.h"

#include "core/playbackrate.h"
#include "core/playerstore.h"
#include "ui/commands.h"

#include <QAction>
#include <QActionGroup>

SpeedCommands::SpeedCommands(PlayerStore& store, Commands& commands)
    : QObject(&commands), store_(store)
{
    const auto make = [this](const char* objectName, const QString& text, QKeySequence key,
                             void (PlayerStore::*run)()) {
        auto* action = new QAction(text, this);
        action->setObjectName(QLatin1String(objectName));
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, run] { (store_.*run)(); });
        return action;
    };
    slower_ = make("slowerAction", QStringLiteral("Más lenta"), QKeySequence(Qt::Key_BracketLeft),
                   &PlayerStore::slowDown);
    faster_ = make("fasterAction", QStringLiteral("Más rápida"),
                   QKeySequence(Qt::Key_BracketRight), &PlayerStore::speedUp);
    normal_ = make("normalSpeedAction", QStringLiteral("Velocidad normal"),
                   QKeySequence(Qt::Key_Equal), &PlayerStore::resetRate);
    for (QAction* action : {slower_, faster_, normal_})
        commands.addWindowCommand(action);

    stepGroup_ = new QActionGroup(this);
    // Exclusive, but with none checked while the speed lies between the steps.
    stepGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    // steps_ is filled in the order of PlaybackRate::steps, and followStore() pairs the two by
    // index. The group as parent also makes each action a member of it.
    for (double step : PlaybackRate::steps) {
        auto* action = new QAction(PlaybackRate::text(step), stepGroup_);
        action->setObjectName(QStringLiteral("speedStep") + QString::number(step));
        action->setCheckable(true);
        // A click on the checked item would uncheck it: the speed stays, and so does the mark.
        connect(action, &QAction::triggered, this, [this, step] {
            // followStore() is called directly, so the mark returns even if setting the same speed
            // brings no rateChanged.
            store_.setRate(step);
            followStore();
        });
        steps_.append(action);
    }

    connect(&store_, &PlayerStore::rateChanged, this, &SpeedCommands::followStore);
    // The playlist matters here because the actions are enabled only while there is a current
    // entry.
    connect(&store_, &PlayerStore::playlistChanged, this, &SpeedCommands::followStore);
    followStore();
}

void SpeedCommands::followStore()
{
    const bool hasEntry = !store_.playlist().currentID.isNull();
    for (QAction* action : {slower_, faster_, normal_}) {
        if (action->isEnabled() != hasEntry)
            action->setEnabled(hasEntry);
    }
    for (qsizetype i = 0; i < steps_.size(); ++i) {
        QAction* step = steps_.at(i);
        if (step->isEnabled() != hasEntry)
            step->setEnabled(hasEntry);
        const bool current = PlaybackRate::same(PlaybackRate::steps.at(std::size_t(i)), store_.rate());
        // setChecked() emits toggled but not triggered, so moving the mark does not set the rate
        // again.
        if (step->isChecked() != current)
            step->setChecked(current);
    }
}
