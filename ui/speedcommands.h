#pragma once

#include <QList>
#include <QObject>

class Commands;
class PlayerStore;
class QAction;
class QActionGroup;

// The speed commands of one window: slower, faster and normal speed with their keys ("[", "]",
// "="), and one item per speed step (0,25× … 4×). The step items are a choice among values, so
// unlike the other commands they are checkable: the current speed's item is checked (none
// when a speed set from outside lies between the steps). Every one of them needs a current
// entry. Owned by the window's Commands, which gives their keys to the window.
class SpeedCommands : public QObject {
    Q_OBJECT
public:
    SpeedCommands(PlayerStore& store, Commands& commands);

    QAction* slower() const { return slower_; }
    QAction* faster() const { return faster_; }
    QAction* normal() const { return normal_; }
    // In the order of PlaybackRate::steps.
    const QList<QAction*>& steps() const { return steps_; }

private:
    void followStore();

    PlayerStore& store_;
    QAction* slower_ = nullptr;
    QAction* faster_ = nullptr;
    QAction* normal_ = nullptr;
    QActionGroup* stepGroup_ = nullptr;
    QList<QAction*> steps_;
};
