#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <functional>

class Commands;
class DropIntake;
class FullScreenAutoHide;
class NoticeView;
class PlayerStore;
class PlaylistView;
class QFrame;
class QLabel;
class QSplitter;
class QToolBar;
class QWindow;
class TransportView;
class VideoArea;

// The whole content of the main window: the playlist panel beside the player column (video
// area, status strip, transport bar), the window's toolbar, the drop target, the error alert
// and the notices over the picture. Everything shown comes from the store; the buttons run the
// window's commands. The only own state is whether the panel is shown (the commands'
// togglePlaylist flips it), whether a drag hovers, and whether the controls are out of the
// way of a video in full screen (FullScreenAutoHide decides).
class ContentView : public QWidget {
    Q_OBJECT
public:
    ContentView(PlayerStore& store, Commands& commands, QWidget* parent = nullptr);
    ~ContentView() override;

    bool showPlaylist() const { return showPlaylist_; }
    void setShowPlaylist(bool show);
    bool dropTarget() const { return dropTarget_; }
    void setDropTarget(bool targeted);

    // The window's toolbar; the window that shows this view adds it.
    QToolBar* toolBar() const { return toolBar_; }
    // A widget of the window outside this view (the menu bar) that hides with the controls.
    void hideWithControls(QWidget* widget);
    FullScreenAutoHide* autoHide() const { return autoHide_; }
    // Short texts over the picture: NoticeView::post.
    NoticeView* notice() const;
    // Run each time the view is shown.
    void setAppearAction(std::function<void()> action) { appearAction_ = std::move(action); }

    QMessageBox* errorAlert() const { return alert_; }
    VideoArea* videoArea() const { return videoArea_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyColors();
    void followStore();
    void setControlsHidden(bool hidden);
    void postVolumeNotice();
    void postMuteNotice();
    void showError();
    bool windowOnScreen() const;
    // Opens the alert window-modal and centred over the main window once that is on screen.
    void openAlertOverWindow();

    PlayerStore& store_;
    bool showPlaylist_ = true;
    bool dropTarget_ = false;
    bool controlsHidden_ = false;
    std::function<void()> appearAction_;

    QSplitter* splitter_ = nullptr;
    PlaylistView* playlist_ = nullptr;
    VideoArea* videoArea_ = nullptr;
    QWidget* strip_ = nullptr;
    QLabel* stripName_ = nullptr;
    QLabel* stripStatus_ = nullptr;
    QFrame* divider_ = nullptr;
    TransportView* transport_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QList<QPointer<QWidget>> alsoHidden_;
    FullScreenAutoHide* autoHide_ = nullptr;
    QPointer<QMessageBox> alert_;
    QPointer<QWindow> watchedWindow_;
    DropIntake* dropIntake_ = nullptr;
};
