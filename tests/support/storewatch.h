#pragma once

#include "core/playerstore.h"

#include <QElapsedTimer>
#include <QObject>
#include <QStringList>

#include <optional>

// Watches a store's published fields as they are written and keeps what a robustness test
// asks afterwards: the error messages since the last clear, whether status and message ever
// disagreed, and a short history of writes to print when something fails.
class StoreWatch : public QObject {
public:
    static inline const QString failed = QStringLiteral("No se pudo reproducir");
    static inline const QString stopped = QStringLiteral("Detenido");
    // Every status the program shows.
    static inline const QStringList statuses = {
        QStringLiteral("Listo para reproducir"), QStringLiteral("Abriendo…"),
        QStringLiteral("Cargando…"),             QStringLiteral("Reproduciendo"),
        QStringLiteral("En pausa"),              QStringLiteral("Finalizado"),
        failed,                                  stopped,
    };

    explicit StoreWatch(PlayerStore& store) : store_(store)
    {
        clock_.start();
        connect(&store, &PlayerStore::statusChanged, this, [this] {
            if (store_.status() != lastStatus_)
                note(QStringLiteral("status %1").arg(store_.status()));
            lastStatus_ = store_.status();
            checkAgreement();
        });
        connect(&store, &PlayerStore::errorChanged, this, [this] {
            if (!store_.error()) {
                note(QStringLiteral("error cleared"));
                errorsSinceClear_.clear();
                return;
            }
            note(QStringLiteral("error «%1»").arg(store_.error()->left(60)));
            // A subtitle file that cannot be loaded is said while the video goes on: it is no
            // message about the media.
            if (isAboutSubtitles(*store_.error()))
                return;
            errorsSinceClear_.append(*store_.error());
            if (errorsSinceClear_.size() > 1 && problem_.isEmpty())
                problem_ = QStringLiteral("a second message for one media: ") + *store_.error();
            checkAgreement();
        });
        connect(&store, &PlayerStore::isPlayingChanged, this, [this] {
            if (store_.isPlaying() != lastPlaying_)
                note(store_.isPlaying() ? QStringLiteral("playing") : QStringLiteral("not playing"));
            lastPlaying_ = store_.isPlaying();
        });
        connect(&store, &PlayerStore::playlistChanged, this, [this] {
            const auto current = store_.playlist().currentItem();
            const QString name = current ? current->url.fileName() : QStringLiteral("-");
            if (name != lastCurrent_)
                note(QStringLiteral("current %1").arg(name));
            lastCurrent_ = name;
        });
    }

    static bool isAboutSubtitles(const QString& message)
    {
        return message.startsWith(QStringLiteral("No se pueden cargar los subtítulos"));
    }

    // Messages about the media since the store last cleared its error (each play clears it).
    const QStringList& errorsSinceClear() const { return errorsSinceClear_; }
    // The first broken promise seen: a second message for one media, or a status that says
    // something else than the message on screen. Empty while all is well.
    const QString& problem() const { return problem_; }
    void forgetProblem() { problem_.clear(); }

    // The last writes, oldest first, one per line.
    QString history() const { return history_.join(QLatin1Char('\n')); }
    void note(const QString& what)
    {
        history_.append(QStringLiteral("%1 ms  %2").arg(clock_.elapsed(), 7).arg(what));
        if (history_.size() > 60)
            history_.removeFirst();
    }

private:
    // While a message shows, the status says the media failed (or that the user stopped).
    void checkAgreement()
    {
        if (!store_.error() || !problem_.isEmpty() || isAboutSubtitles(*store_.error()))
            return;
        const QString& status = store_.status();
        if (status != failed && status != stopped)
            problem_ = QStringLiteral("status «%1» while the message «%2» shows")
                           .arg(status, store_.error()->left(60));
    }

    PlayerStore& store_;
    QElapsedTimer clock_;
    QStringList errorsSinceClear_;
    QString problem_;
    QStringList history_;
    QString lastStatus_;
    QString lastCurrent_;
    bool lastPlaying_ = false;
};
