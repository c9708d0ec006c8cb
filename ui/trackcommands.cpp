/*
 * Builds the audio and subtitle track actions and keeps their enabled state in step with the
 * player store. Triggering an action only calls the store; the store's change signals lead back to
 * followStore(), which works out all six enabled states afresh. No track or delay value is cached
 * here, so a change made elsewhere is followed in the same way.
 */
#include "ui/trackcommands.h"

#include "core/playerstore.h"
#include "ui/commands.h"

#include <QAction>
#include <QWidget>

TrackCommands::TrackCommands(PlayerStore& store, QWidget& window, Commands& commands)
    : QObject(&window), store_(store), window_(window), commands_(commands)
{
    nextAudioTrack_ = makeAction("nextAudioTrackAction", QStringLiteral("Siguiente pista de audio"),
                                 Qt::Key_B);
    connect(nextAudioTrack_, &QAction::triggered, this, [this] { store_.nextAudioTrack(); });
    nextSubtitleTrack_ =
        makeAction("nextSubtitleTrackAction", QStringLiteral("Siguiente pista de subtítulos"),
                   Qt::Key_V);
    connect(nextSubtitleTrack_, &QAction::triggered, this, [this] { store_.nextSubtitleTrack(); });
    addSubtitleFile_ = makeAction("addSubtitleFileAction",
                                  QStringLiteral("Añadir archivo de subtítulos…"), Qt::Key_unknown);
    connect(addSubtitleFile_, &QAction::triggered, this, [this] { store_.chooseSubtitleFiles(); });
    delaySubtitles_ = makeAction("delaySubtitlesAction", QStringLiteral("Retrasar subtítulos"),
                                 Qt::Key_H);
    connect(delaySubtitles_, &QAction::triggered, this,
            [this] { store_.shiftSubtitleDelay(delayStepMs); });
    advanceSubtitles_ = makeAction("advanceSubtitlesAction",
                                   QStringLiteral("Adelantar subtítulos"), Qt::Key_G);
    // The same 100 ms step, negated: advancing passes -100.
    connect(advanceSubtitles_, &QAction::triggered, this,
            [this] { store_.shiftSubtitleDelay(-delayStepMs); });
    resetSubtitleDelay_ = makeAction("resetSubtitleDelayAction",
                                     QStringLiteral("Restablecer sincronización"), Qt::Key_J);
    connect(resetSubtitleDelay_, &QAction::triggered, this,
            [this] { store_.resetSubtitleDelay(); });

    // One slot serves all four signals, because the rules in followStore() combine several store
    // values.
    const auto follow = [this] { followStore(); };
    connect(&store, &PlayerStore::tracksChanged, this, follow);
    connect(&store, &PlayerStore::subtitleDelayChanged, this, follow);
    connect(&store, &PlayerStore::hasVideoChanged, this, follow);
    connect(&store, &PlayerStore::playlistChanged, this, follow);
    // Sets the starting states. It dereferences all six actions, so it must come after the last
    // makeAction().
    followStore();
}

QAction* TrackCommands::makeAction(const char* objectName, const QString& text, Qt::Key key)
{
    auto* action = new QAction(text, this);
    action->setObjectName(QLatin1String(objectName));
    action->setShortcutContext(Qt::WindowShortcut);
    // An action with a key is handed to Commands; one without is added straight to the window and
    // gets no shortcut.
    if (key != Qt::Key_unknown) {
        action->setShortcut(QKeySequence(key));
        commands_.addWindowCommand(action);
    } else {
        window_.addAction(action);
    }
    return action;
}

void TrackCommands::followStore()
{
    const auto setEnabled = [](QAction* action, bool enabled) {
        if (action->isEnabled() != enabled)
            action->setEnabled(enabled);
    };
    const bool subtitles = store_.acceptsSubtitles();
    // Moving to the next audio track needs a second one, while a single subtitle track is enough
    // to enable its command.
    setEnabled(nextAudioTrack_, store_.audioTracks().size() > 1);
    setEnabled(nextSubtitleTrack_, subtitles && !store_.subtitleTracks().isEmpty());
    setEnabled(addSubtitleFile_, subtitles);
    setEnabled(delaySubtitles_, subtitles);
    setEnabled(advanceSubtitles_, subtitles);
    // Enabled only while there is a delay to undo: at 100 or -100 ms it is, at 0 it isn't.
    setEnabled(resetSubtitleDelay_, subtitles && store_.subtitleDelayMs() != 0);
}
