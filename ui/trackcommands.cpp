#include "ui/trackcommands.h"

#include "core/playerstore.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

TrackCommands::TrackCommands(PlayerStore& store, QWidget& window)
    : QObject(&window), store_(store), window_(&window)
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
    connect(advanceSubtitles_, &QAction::triggered, this,
            [this] { store_.shiftSubtitleDelay(-delayStepMs); });
    resetSubtitleDelay_ = makeAction("resetSubtitleDelayAction",
                                     QStringLiteral("Restablecer sincronización"), Qt::Key_J);
    connect(resetSubtitleDelay_, &QAction::triggered, this,
            [this] { store_.resetSubtitleDelay(); });

    const auto follow = [this] { followStore(); };
    connect(&store, &PlayerStore::tracksChanged, this, follow);
    connect(&store, &PlayerStore::subtitleDelayChanged, this, follow);
    connect(&store, &PlayerStore::hasVideoChanged, this, follow);
    connect(&store, &PlayerStore::playlistChanged, this, follow);
    followStore();

    qApp->installEventFilter(this);
}

QAction* TrackCommands::makeAction(const char* objectName, const QString& text, Qt::Key key)
{
    auto* action = new QAction(text, this);
    action->setObjectName(QLatin1String(objectName));
    action->setShortcutContext(Qt::WindowShortcut);
    if (key != Qt::Key_unknown) {
        action->setShortcut(QKeySequence(key));
        keyActions_.append(action);
    }
    window_->addAction(action);
    return action;
}

void TrackCommands::followStore()
{
    const auto setEnabled = [](QAction* action, bool enabled) {
        if (action->isEnabled() != enabled)
            action->setEnabled(enabled);
    };
    const bool subtitles = store_.acceptsSubtitles();
    setEnabled(nextAudioTrack_, store_.audioTracks().size() > 1);
    setEnabled(nextSubtitleTrack_, subtitles && !store_.subtitleTracks().isEmpty());
    setEnabled(addSubtitleFile_, subtitles);
    setEnabled(delaySubtitles_, subtitles);
    setEnabled(advanceSubtitles_, subtitles);
    setEnabled(resetSubtitleDelay_, subtitles && store_.subtitleDelayMs() != 0);
}

QAction* TrackCommands::plainKeyCommand(const QKeyEvent& key) const
{
    if ((key.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return nullptr;
    const QKeySequence pressed(key.key());
    for (QAction* action : keyActions_) {
        if (action->shortcut() == pressed)
            return action;
    }
    return nullptr;
}

bool TrackCommands::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !window_ || widget->window() != window_.data())
        return QObject::eventFilter(watched, event);
    QAction* command = plainKeyCommand(*static_cast<QKeyEvent*>(event));
    if (!command)
        return QObject::eventFilter(watched, event);
    // As in Commands: the focused widget (the playlist's type-ahead search) never sees the key;
    // an enabled command runs through its shortcut, a disabled one swallows it.
    if (type == QEvent::ShortcutOverride)
        event->setAccepted(!command->isEnabled());
    return true;
}
