#include "app/singleinstance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDateTime>

#include <algorithm>

ApplicationAdaptor::ApplicationAdaptor(QObject* parent, SingleInstance::Handlers handlers,
                                       const QDBusConnection& connection)
    : QDBusAbstractAdaptor(parent), handlers_(std::move(handlers)), connection_(connection)
{
}

bool ApplicationAdaptor::refuseWhileLeaving(const QDBusMessage& message)
{
    if (!handlers_.leaving || !handlers_.leaving())
        return false;
    message.setDelayedReply(true);
    connection_.send(message.createErrorReply(QDBusError::Disconnected,
                                              QStringLiteral("Quivera is quitting")));
    return true;
}

void ApplicationAdaptor::Activate(const QVariantMap&, const QDBusMessage& message)
{
    if (refuseWhileLeaving(message))
        return;
    if (handlers_.activate)
        handlers_.activate();
}

void ApplicationAdaptor::Open(const QStringList& uris, const QVariantMap& platformData,
                              const QDBusMessage& message)
{
    if (refuseWhileLeaving(message))
        return;
    const QVariant deadline = platformData.value(SingleInstance::deadlineKey);
    if (deadline.isValid() && QDateTime::currentMSecsSinceEpoch() > deadline.toLongLong()) {
        message.setDelayedReply(true);
        connection_.send(message.createErrorReply(
            QDBusError::TimedOut, QStringLiteral("came after its caller stopped waiting")));
        return;
    }
    QList<QUrl> urls;
    for (const QString& uri : uris) {
        // Paths are accepted too, for callers that do not make URIs.
        const QUrl url(uri);
        urls.append(url.scheme().isEmpty() ? QUrl::fromLocalFile(uri) : url);
    }
    const bool continues = platformData.value(SingleInstance::appendKey).toBool();
    const auto& handler = continues ? handlers_.append : handlers_.open;
    if (!handler)
        return;
    // The caller hears back first (the reply leaves when this slot returns); the files are
    // opened in a later turn of the event loop, in the order the calls came.
    QMetaObject::invokeMethod(
        this, [handler, urls] { handler(urls); }, Qt::QueuedConnection);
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

void release(const QString& appId)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        bus.unregisterService(appId);
}

bool isServed(const QString& appId)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const auto reply = bus.interface()->isServiceRegistered(appId);
    return reply.isValid() && reply.value();
}

qsizetype handOver(const QString& appId, const QList<QUrl>& files, int timeoutMs,
                   qsizetype slice)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return -1;
    const QString interface = QStringLiteral("org.freedesktop.Application");
    // Time for the answer to come back once the running instance has taken a call.
    constexpr int replyMargin = 500;
    if (files.isEmpty()) {
        QDBusMessage call = QDBusMessage::createMethodCall(appId, objectPath, interface,
                                                           QStringLiteral("Activate"));
        call << QVariantMap();
        return bus.call(call, QDBus::Block, timeoutMs).type() == QDBusMessage::ReplyMessage ? 0
                                                                                         : -1;
    }
    qsizetype taken = 0;
    while (taken < files.size()) {
        QStringList uris;
        for (const QUrl& url : files.mid(taken, std::max<qsizetype>(slice, 1)))
            uris.append(url.toString(QUrl::FullyEncoded));
        QVariantMap platformData{
            // A tenth before this caller stops waiting: an answer given right at the deadline
            // could still arrive after it gave up (seen on a loaded machine), and the files
            // would then be opened twice.
            {deadlineKey, QDateTime::currentMSecsSinceEpoch() + timeoutMs - timeoutMs / 10},
        };
        if (taken > 0)
            platformData.insert(appendKey, true);
        QDBusMessage call =
            QDBusMessage::createMethodCall(appId, objectPath, interface, QStringLiteral("Open"));
        call << uris << platformData;
        if (bus.call(call, QDBus::Block, timeoutMs + replyMargin).type() !=
            QDBusMessage::ReplyMessage)
            return taken > 0 ? taken : -1;
        taken += uris.size();
    }
    return taken;
}

} // namespace SingleInstance
