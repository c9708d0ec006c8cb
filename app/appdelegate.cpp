#include "app/appdelegate.h"

#include "core/playerstore.h"
#include "diagnostics/diagnosticslaunch.h"

#include <QApplication>
#include <QFileOpenEvent>
#include <QTimer>
#include <QWidget>


AppDelegate::AppDelegate(QObject* parent) : QObject(parent)
{
    // macOS hands files opened from Finder over as FileOpen events.
    if (qApp)
        qApp->installEventFilter(this);
}

void AppDelegate::applicationDidFinishLaunching()
{
    if (QWidget* window = QApplication::activeWindow()) {
        window->raise();
        window->activateWindow();
    }
    QTimer::singleShot(0, this, [this] {
        if (openMain_)
            openMain_();
    });
}

void AppDelegate::openFiles(const QList<QUrl>& urls)
{
    pendingURLs_.append(urls);
    if (openMain_)
        openMain_();
    flushPendingURLs();
}

void AppDelegate::appendFiles(const QList<QUrl>& urls)
{
    // Still waiting for the main view: they join the files that will play from the first.
    if (!pendingURLs_.isEmpty() || !mainViewReady_ || !store_) {
        pendingURLs_.append(urls);
        flushPendingURLs();
        return;
    }
    store_->add(urls, false);
}

void AppDelegate::flushPendingURLs()
{
    if (!mainViewReady_ || !store_ || pendingURLs_.isEmpty())
        return;
    const QList<QUrl> urls = std::exchange(pendingURLs_, {});
    store_->add(urls, true);
}

void AppDelegate::applicationWillTerminate()
{
    if (!store_)
        return;
    // Timer first, then stop (which releases the file), then detach store and view.
    store_->shutDown();
}

void AppDelegate::startDiagnosticsIfRequested()
{
    ::startDiagnosticsIfRequested(QCoreApplication::arguments(), store_.data(),
                                  diagnosticsStarted_);
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FileOpen && watched == qApp) {
        openFiles({static_cast<QFileOpenEvent*>(event)->url()});
        return true;
    }
    return QObject::eventFilter(watched, event);
}
