/*
 * Drives one PlayerStore through a random run of next, previous, play and stop, and checks each
 * command against a prediction made from a copy of the playlist taken just before it. One seeded
 * generator picks both the commands and the pauses, so a seed repeats the choices but not the
 * engine's timing. Right after a command the current entry, and usually the status, must match the
 * prediction. After the pause that lets events in, the checks are looser: the current entry is
 * still in the list and the status is a known one.
 */
#include "core/playerstore.h"
#include "support/testmedia.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRandomGenerator>
#include <QTest>

// Switches media in quick succession against real libVLC while its state events keep firing:
// the pattern that once freed a media twice when its reference count was touched on libVLC's
// threads. After every command the store must say what the command did.
//
// QUIVERA_STRESS_SEED replays a run; QUIVERA_STRESS_STEPS makes it longer.
namespace {

// Compared with status() as exact text, so rewording a status in the store means changing it here
// too.
const QString opening = QStringLiteral("Abriendo…");
const QString stopped = QStringLiteral("Detenido");

const QStringList programStatuses = {
    QStringLiteral("Listo para reproducir"), opening,
    QStringLiteral("Cargando…"),             QStringLiteral("Reproduciendo"),
    QStringLiteral("En pausa"),              QStringLiteral("Finalizado"),
    QStringLiteral("No se pudo reproducir"), stopped,
};

quint32 seedFromEnvironment()
{
    bool ok = false;
    // An unset variable reads as an empty string, which does not parse, so a random seed is drawn;
    // an explicit 0 does parse and is kept.
    const quint32 seed = qEnvironmentVariable("QUIVERA_STRESS_SEED").toUInt(&ok);
    return ok ? seed : QRandomGenerator::global()->generate();
}

int stepsFromEnvironment(int fallback)
{
    bool ok = false;
    const int steps = qEnvironmentVariable("QUIVERA_STRESS_STEPS").toInt(&ok);
    return ok && steps > 0 ? steps : fallback;
}

} // namespace

class SwitchStressTest : public QObject {
    Q_OBJECT
private slots:
    void quickSwitchesKeepStatusAndCurrentEntryTrue()
    {
        const quint32 seed = seedFromEnvironment();
        const int steps = stepsFromEnvironment(300);
        qInfo("seed %u, %d steps (QUIVERA_STRESS_SEED=%u replays it)", seed, steps, seed);
        QRandomGenerator random(seed);

        PlayerStore store(false);
        store.setVolume(0);
        store.add({testMediaUrl(QStringLiteral("video.mp4")),
                   testMediaUrl(QStringLiteral("audio.mp3")),
                   testMediaUrl(QStringLiteral("video.webm")),
                   testMediaUrl(QStringLiteral("seek.mp4")),
                   testMediaUrl(QStringLiteral("audio.ogg"))},
                  true);
        const QList<PlaylistItem> items = store.playlist().items;

        for (int step = 0; step < steps; ++step) {
            const Playlist before = store.playlist();
            const qsizetype index = before.indexOf(before.currentID);
            QUuid expected = before.currentID;
            // Stays empty when the command may leave the status alone, which skips the status
            // check below.
            QString expectedStatus;
            QString command;
            switch (random.bounded(4)) {
            case 0:
                command = QStringLiteral("next");
                store.next();
                // With a null nextID() there is nowhere to go: the current entry must stay as it
                // was.
                if (!before.nextID().isNull()) {
                    expected = before.nextID();
                    expectedStatus = opening;
                }
                break;
            case 1: {
                command = QStringLiteral("previous");
                // Read before the call, because previous() may move the position. When it restarts
                // in place, the entry must stay the same and the status is not predicted.
                const bool restartsInPlace = store.elapsed() > 3 && store.isSeekable();
                store.previous();
                if (!restartsInPlace) {
                    // From index 2 the entry at 1 is expected; at index 0 the entry stays, yet it
                    // is opened again.
                    if (index > 0)
                        expected = before.items.at(index - 1).id;
                    expectedStatus = before.currentID.isNull() ? QString() : opening;
                }
                break;
            }
            case 2: {
                const PlaylistItem& item = items.at(random.bounded(int(items.size())));
                command = QStringLiteral("play %1").arg(item.url.fileName());
                store.play(item.id);
                expected = item.id;
                expectedStatus = opening;
                break;
            }
            default:
                command = QStringLiteral("stop");
                store.stop();
                expectedStatus = stopped;
                break;
            }
            const QByteArray where =
                QStringLiteral("seed %1, step %2: %3").arg(seed).arg(step).arg(command).toUtf8();
            QVERIFY2(store.playlist().currentID == expected, where.constData());
            if (!expectedStatus.isEmpty())
                QVERIFY2(store.status() == expectedStatus, where.constData());

            // Let engine events arrive before the next command (sometimes none), and refresh
            // meanwhile as often as the main thread can, so its work overlaps libVLC's events.
            QDeadlineTimer pause(int(random.bounded(120)));
            // The body runs before the deadline is tested, so a pause of 0 ms still gets one round
            // of events and one refresh.
            do {
                QCoreApplication::processEvents();
                store.refresh();
            } while (!pause.hasExpired());
            QVERIFY2(store.playlist().indexOf(store.playlist().currentID) >= 0,
                     where.constData());
            QVERIFY2(programStatuses.contains(store.status()), where.constData());
        }
        store.stop();
    }
};

QTEST_GUILESS_MAIN(SwitchStressTest)
#include "tst_switchstress.moc"
