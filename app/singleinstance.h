#pragma once

#include <QDBusAbstractAdaptor>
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
};

// Tries to own `appId`; when it does, the object exported at objectPath calls `handlers`.
// The returned object (child of `parent`) keeps the export alive; null unless Primary.
Role claim(const QString& appId, const Handlers& handlers, QObject* parent, QObject** server);

// Asks the instance owning `appId` to open `files` (Activate when there are none). Waits for
// the answer at most `timeoutMs`; answers whether the running instance took them.
bool handOver(const QString& appId, const QList<QUrl>& files, int timeoutMs = 900);

} // namespace SingleInstance

// org.freedesktop.Application on the object the primary instance exports.
class ApplicationAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    ApplicationAdaptor(QObject* parent, SingleInstance::Handlers handlers);

public slots:
    void Activate(const QVariantMap& platformData);
    void Open(const QStringList& uris, const QVariantMap& platformData);
    void ActivateAction(const QString& actionName, const QVariantList& parameter,
                        const QVariantMap& platformData);

private:
    SingleInstance::Handlers handlers_;
};
