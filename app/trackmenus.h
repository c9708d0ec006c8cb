#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

class PlayerStore;
class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class TrackCommands;

// The "Audio" and "Subtítulos" menus of the main window, placed right before "Ventana" (so
// after "Reproducción" and whatever follows it). Each lists the current media's tracks as
// checkable items, named in Spanish (core/tracknames.h), the chosen one ticked; "Subtítulos"
// starts with "Desactivados". The commands below the tracks are TrackCommands'. A menu is
// disabled while it has nothing to offer: Audio without audio tracks, Subtítulos without a
// video.
class TrackMenus : public QObject {
    Q_OBJECT
public:
    TrackMenus(QMenuBar& bar, PlayerStore& store, const TrackCommands& commands);

    QMenu* audioMenu() const { return audio_; }
    QMenu* subtitlesMenu() const { return subtitles_; }

private:
    void followStore();
    // Rebuilds the track items of `menu` when the tracks changed, else only moves the tick.
    void showTracks(QMenu* menu, QActionGroup* group, QList<QAction*>& items,
                    QStringList& shownLabels, const QStringList& labels, const QList<int>& ids,
                    int chosen, QAction* before);

    PlayerStore& store_;
    QMenu* audio_ = nullptr;
    QMenu* subtitles_ = nullptr;
    QActionGroup* audioGroup_ = nullptr;
    QActionGroup* subtitleGroup_ = nullptr;
    QAction* audioEnd_ = nullptr;
    QAction* subtitlesEnd_ = nullptr;
    QList<QAction*> audioItems_;
    QList<QAction*> subtitleItems_;
    QStringList audioLabels_;
    QStringList subtitleLabels_;
};
