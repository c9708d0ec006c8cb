#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <functional>

class QWidget;

// Tells when the window system destroys one of the program's top-level windows behind Qt's
// back (`xdotool windowclose`, a desktop tool that kills windows): Qt keeps such a widget as
// shown, so without this the program would go on invisible. `lost` runs on the main thread, in
// a later turn of the event loop. X11 only; on other platforms nothing is ever reported.
class LostWindowWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit LostWindowWatch(std::function<void(QWidget* window)> lost, QObject* parent = nullptr);
    ~LostWindowWatch() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    std::function<void(QWidget*)> lost_;
};
