#pragma once

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>

class PlayerStore;

// Gets the controls out of the way of a video in full screen. While the window of `picture` is
// full screen and a video plays, the controls and the mouse pointer hide after `idleTime`
// without mouse movement, and come back at once on a mouse move, a click or a key that runs one
// of the window's commands. They stay while playback is paused or stopped, for audio, while
// the pointer rests on a control, and while a menu or a modal window (the open panel, the error
// alert) is open. Leaving full screen brings everything back.
//
// A click on the picture brings the pointer back at once and the controls after the double
// click time, unless it was the first half of a double click (which leaves full screen): the
// second click would otherwise land on a control that has just appeared under the pointer.
//
// Between two videos (the next one opening, its picture not yet there) hidden controls stay
// hidden for `noPictureGrace`; only then do they come back for audio.
class FullScreenAutoHide : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds defaultIdleTime{3000};
    static constexpr std::chrono::milliseconds defaultNoPictureGrace{2000};

    // `setHidden` hides the controls or shows them again; the pointer is hidden here, over
    // `picture` and the native windows inside it.
    FullScreenAutoHide(PlayerStore& store, QWidget& picture,
                       std::function<void(bool hidden)> setHidden, QObject* parent = nullptr);

    // The widgets that hide: while the pointer rests on one that shows, the controls stay.
    void addControl(QWidget* control);
    bool controlsHidden() const { return hidden_; }
    bool pointerHidden() const { return pointerHidden_; }

    // Tests shorten the times.
    void setIdleTime(std::chrono::milliseconds time) { idle_.setInterval(time); }
    void setNoPictureGrace(std::chrono::milliseconds time) { grace_.setInterval(time); }

signals:
    void controlsHiddenChanged(bool hidden);
    // Each time the idle time ran out in full screen, whether the controls hid or stayed.
    void idleTimeReached();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window() const { return picture_ ? picture_->window() : nullptr; }
    bool fullScreen() const;
    bool belongsToWindow(QObject* object) const;
    bool videoPlays() const;
    bool keptByUser() const;
    void idleTimeRanOut();
    void followStore();
    void followWindowState();
    void userActed();
    void clickedWhileHidden();
    void hideControls();
    void showControls();
    void setPointerHidden(bool hidden);

    PlayerStore& store_;
    QPointer<QWidget> picture_;
    std::function<void(bool)> setHidden_;
    QList<QPointer<QWidget>> controls_;
    QList<QPointer<QWidget>> blankedWidgets_;
    bool hidden_ = false;
    bool pointerHidden_ = false;
    bool wasFullScreen_ = false;
    // Where the pointer was last seen: a move event to the same place (Qt sends some after a
    // layout change or an enter) is no movement.
    QPoint lastPointer_;
    QTimer idle_;
    QTimer grace_;
    QTimer clickReveal_;
};
