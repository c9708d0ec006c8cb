#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>

#include <functional>

class PlayerStore;
class QWidget;

// The desktop's media controls and media keys reach the player through MPRIS 2: the service
// org.mpris.MediaPlayer2.quivera, object /org/mpris/MediaPlayer2. Every call becomes a store
// operation; what the interfaces publish is read from the store's fields.
class MprisService : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void()> raise;        // bring the main window forward
        std::function<void()> quit;         // the program's normal way out
        std::function<QWidget*()> window;   // the main window, for full screen
    };

    MprisService(PlayerStore& store, Hooks hooks, QObject* parent = nullptr);
    ~MprisService() override;

    // Exports the object and takes the bus name (".instance<pid>" appended when another
    // Quivera has it). Answers the name taken, or nothing.
    QString registerOn(QDBusConnection bus);
    // Leaves the bus (object and name) for good: the program is on its way out, and a call
    // arriving meanwhile must not start anything. Safe inside one of the service's own calls.
    void withdraw();

    PlayerStore& store() const { return store_; }
    QDBusConnection bus() const { return bus_; }
    const Hooks& hooks() const { return hooks_; }

    // What the interfaces publish.
    QString playbackStatus() const;
    QVariantMap metadata() const;
    QDBusObjectPath trackId() const;
    double volume() const;
    double rate() const;
    qlonglong position() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;
    bool fullscreen() const;

    // A seek asked for over the bus: the store seeks, and Seeked follows at once.
    void seekTo(double seconds);
    // A speed set over the bus, under the MPRIS rules: 0 pauses, a speed out of the range is
    // brought into it, a negative one (backwards) or NaN is ignored.
    void setRate(double rate);

signals:
    // Relayed by the player adaptor as the MPRIS Seeked signal.
    void seeked(qlonglong positionUs);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Published {
        QString status;
        QUuid trackId; // the current entry; its D-Bus path is made only when it is announced
        QUrl url;
        qlonglong lengthUs = 0;
        double volume = 0;
        double rate = 1;
        bool canGoNext = false;
        bool canGoPrevious = false;
        bool canPlay = false;
        bool canPause = false;
        bool canSeek = false;
        bool fullscreen = false;
        friend bool operator==(const Published&, const Published&) = default;
    };
    Published readPublished() const;
    void scheduleAnnouncement();
    void announceChanges();
    void elapsedWritten();

    PlayerStore& store_;
    Hooks hooks_;
    QDBusConnection bus_;
    QObject* exported_ = nullptr;
    QString name_; // the bus name taken
    Published announced_;
    bool announcementScheduled_ = false;
    // Position jump detection: the last position seen, when, and whether it was advancing.
    QUuid lastTrack_;
    double lastElapsed_ = 0;
    bool lastAdvancing_ = false;
    QElapsedTimer lastSeen_;
    bool seeking_ = false;
    QPointer<QWidget> watchedWindow_;
};

// org.mpris.MediaPlayer2
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool CanSetFullscreen READ canSetFullscreen)
    Q_PROPERTY(bool Fullscreen READ fullscreen WRITE setFullscreen)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    MprisRootAdaptor(QObject* exported, MprisService& service);

    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool canSetFullscreen() const { return true; }
    bool fullscreen() const { return service_.fullscreen(); }
    void setFullscreen(bool fullscreen);
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Quivera"); }
    QString desktopEntry() const { return QStringLiteral(QUIVERA_APP_ID); }
    QStringList supportedUriSchemes() const { return {QStringLiteral("file")}; }
    QStringList supportedMimeTypes() const;

public slots:
    void Raise();
    void Quit();

private:
    MprisService& service_;
};

// org.mpris.MediaPlayer2.Player
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ minimumRate)
    Q_PROPERTY(double MaximumRate READ maximumRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    MprisPlayerAdaptor(QObject* exported, MprisService& service);

    QString playbackStatus() const { return service_.playbackStatus(); }
    double rate() const { return service_.rate(); }
    void setRate(double rate) { service_.setRate(rate); }
    double minimumRate() const;
    double maximumRate() const;
    QVariantMap metadata() const { return service_.metadata(); }
    double volume() const { return service_.volume(); }
    void setVolume(double volume);
    qlonglong position() const { return service_.position(); }
    bool canGoNext() const { return service_.canGoNext(); }
    bool canGoPrevious() const { return service_.canGoPrevious(); }
    bool canPlay() const { return service_.canPlay(); }
    bool canPause() const { return service_.canPause(); }
    bool canSeek() const { return service_.canSeek(); }
    bool canControl() const { return true; }

public slots:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong offsetUs);
    void SetPosition(const QDBusObjectPath& trackId, qlonglong positionUs);
    // Answers an error for anything but a local file that could be added.
    void OpenUri(const QString& uri, const QDBusMessage& message);

signals:
    void Seeked(qlonglong Position);

private:
    MprisService& service_;
};
