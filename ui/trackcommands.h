#pragma once

#include <QObject>

class Commands;
class PlayerStore;
class QAction;
class QWidget;

// The commands of the Audio and Subtítulos menus, one QAction each, with their shortcuts:
//   B  Siguiente pista de audio        V  Siguiente pista de subtítulos
//   H  Retrasar subtítulos (+100 ms)   G  Adelantar subtítulos (−100 ms)
//   J  Restablecer sincronización
// The keys of the players people know (VLC: B, V, G and H), none taken by another command. Like
// the window's other single-key commands, each key goes to its command wherever the focus is
// in the window, and does nothing while the command is disabled. The tracks themselves are
// listed by the menus (app/trackmenus.*).
class TrackCommands : public QObject {
    Q_OBJECT
public:
    static constexpr int delayStepMs = 100;

    // The actions are children of this object, which is a child of `window`; their keys are
    // window commands of `commands` (see Commands::addWindowCommand).
    TrackCommands(PlayerStore& store, QWidget& window, Commands& commands);

    QAction* nextAudioTrack() const { return nextAudioTrack_; }
    QAction* nextSubtitleTrack() const { return nextSubtitleTrack_; }
    QAction* addSubtitleFile() const { return addSubtitleFile_; }
    QAction* delaySubtitles() const { return delaySubtitles_; }
    QAction* advanceSubtitles() const { return advanceSubtitles_; }
    QAction* resetSubtitleDelay() const { return resetSubtitleDelay_; }

private:
    // Key_unknown: no shortcut.
    QAction* makeAction(const char* objectName, const QString& text, Qt::Key key);
    void followStore();

    PlayerStore& store_;
    QWidget& window_;
    Commands& commands_;

    QAction* nextAudioTrack_ = nullptr;
    QAction* nextSubtitleTrack_ = nullptr;
    QAction* addSubtitleFile_ = nullptr;
    QAction* delaySubtitles_ = nullptr;
    QAction* advanceSubtitles_ = nullptr;
    QAction* resetSubtitleDelay_ = nullptr;
};
