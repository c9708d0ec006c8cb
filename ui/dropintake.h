#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>

class PlayerStore;
class QMimeData;
class QWidget;

// Files dropped anywhere on a window go to the end of the playlist and the first one plays.
// Installed on the window itself: its children do not take drops, so every drag over the
// window reaches it.
class DropIntake : public QObject {
    Q_OBJECT
public:
    explicit DropIntake(PlayerStore& store, QObject* parent = nullptr);

    void attach(QWidget* window);
    QWidget* window() const { return window_; }

    // The file URLs a drag carries, in the drag's order; nothing else it may carry.
    static QList<QUrl> fileUrls(const QMimeData* data);

signals:
    // A drag with file URLs is over the window (true), or it left or was dropped (false).
    void targetedChanged(bool targeted);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setTargeted(bool targeted);

    QPointer<PlayerStore> store_;
    QPointer<QWidget> window_;
    bool targeted_ = false;
};
