#include "app/singleinstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

ApplicationAdaptor::ApplicationAdaptor(QObject* parent, SingleInstance::Handlers handlers)
    : QDBusAbstractAdaptor(parent), handlers_(std::move(handlers))
{
}

void ApplicationAdaptor::Activate(const QVariantMap&)
{
    if (handlers_.activate)
        handlers_.activate();
}

void ApplicationAdaptor::Open(const QStringList& uris, const QVariantMap&)
{
    QList<QUrl> urls;
    for (const QString& uri : uris) {
        // Paths are accepted too, for callers that do not make URIs.
        const QUrl url(uri);
        urls.append(url.scheme().isEmpty() ? QUrl::fromLocalFile(uri) : url);
    }
    if (handlers_.open)
        handlers_.open(urls);
}

void ApplicationAdaptor::ActivateAction(const QString&, const QVariantList&, const QVariantMap&)
{
    // Quivera exports no actions; being asked for one still brings the window forward.
    if (handlers_.activate)
        handlers_.activate();
}

namespace SingleInstance {

Role claim(const QString& appId, const Handlers& handlers, QObject* parent, QObject** server)
{
    if (server)
        *server = nullptr;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return Role::Alone;

    auto* object = new QObject(parent);
    new ApplicationAdaptor(object, handlers);
    if (!bus.registerObject(objectPath, object)) {
        delete object;
        return Role::Alone;
    }
    const auto reply =
        bus.interface()->registerService(appId, QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        if (server)
            *server = object;
        return Role::Primary;
    }
    bus.unregisterObject(objectPath);
    delete object;
    // The name exists but we could not take it: someone else serves it.
    if (reply.isValid())
        return Role::Secondary;
    return Role::Alone;
}

bool handOver(const QString& appId, const QList<QUrl>& files, int timeoutMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    const QString interface = QStringLiteral("org.freedesktop.Application");
    QDBusMessage call;
    if (files.isEmpty()) {
        call = QDBusMessage::createMethodCall(appId, objectPath, interface,
                                              QStringLiteral("Activate"));
        call << QVariantMap();
    } else {
        QStringList uris;
        for (const QUrl& url : files)
            uris.append(url.toString(QUrl::FullyEncoded));
        call = QDBusMessage::createMethodCall(appId, objectPath, interface, QStringLiteral("Open"));
        call << uris << QVariantMap();
    }
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace SingleInstance
