#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>

// One Quivera per session: the first start owns the application id on the session bus and
// serves org.freedesktop.Application; later starts hand their files to it and exit.
namespace SingleInstance {

inline const QString objectPath = QStringLiteral("/io/github/quivera/Quivera");

enum class Role {
    Primary,   // owns the bus name and serves the interface
    Secondary, // another instance owns the name: hand over and exit
    Alone,     // no session bus: run on our own
};

struct Handlers {
    std::function<void()> activate;
    std::function<void(const QList<QUrl>&)> open;
    // More files of the hand-over that `open` began: listed after them, nothing else happens.
    std::function<void(const QList<QUrl>&)> append;
    // True once the program is on its way out: every call is refused, so that its caller
    // (which then finds the name without an owner, see release) starts on its own.
    std::function<bool()> leaving;
};

// Keys of Open's platform data between Quivera's own starts. A call carrying `appendKey`
// continues the one before it; one that arrives after `deadlineKey` (milliseconds since the
// epoch) is refused, since its caller has stopped waiting and opened the files itself.
inline const QString appendKey = QStringLiteral("quivera-append");
inline const QString deadlineKey = QStringLiteral("quivera-deadline");

// Tries to own `appId`; when it does, the object exported at objectPath calls `handlers`.
// The returned object (child of `parent`) keeps the export alive; null unless Primary.
Role claim(const QString& appId, const Handlers& handlers, QObject* parent, QObject** server);

// Asks the instance owning `appId` to open `files` (Activate when there are none), `slice`
// files per call, so that no call keeps the running instance busy for long. Each call waits for
// its answer at most `timeoutMs`: the running instance answers before it opens anything, so
// only one that is stuck (or starting on a loaded machine) makes a caller wait; one that has
// gone answers at once with an error. Answers how many of the files, from the first on, the
// running instance took; -1 when it did not even answer the first call.
qsizetype handOver(const QString& appId, const QList<QUrl>& files, int timeoutMs = 15000,
                   qsizetype slice = 500);

// Gives `appId` up (quitting): the next start owns it and runs on its own.
void release(const QString& appId);
// Whether some process owns `appId` on the session bus now.
bool isServed(const QString& appId);

} // namespace SingleInstance

// org.freedesktop.Application on the object the primary instance exports.
class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    // `connection`: the bus the object is exported on.
    ApplicationAdaptor(QObject* parent, SingleInstance::Handlers handlers,
                       const QDBusConnection& connection = QDBusConnection::sessionBus());

public slots:
    void Activate(const QVariantMap& platformData, const QDBusMessage& message);
    void Open(const QStringList& uris, const QVariantMap& platformData,
              const QDBusMessage& message);
    void ActivateAction(const QString& actionName, const QVariantList& parameter,
                        const QVariantMap& platformData);

private:
    // Answers a call with an error when the program is quitting; true when it did.
    bool refuseWhileLeaving(const QDBusMessage& message);

    SingleInstance::Handlers handlers_;
    QDBusConnection connection_;
};
