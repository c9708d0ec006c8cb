#pragma once

#include <QFont>
#include <QWidget>

class Commands;
class NoticeView;
class PlayerStore;
class QLabel;
class QPushButton;

// The video area's six layers, back to front: black fill, video surface, idle overlay,
// loading indicator, drop highlight, notice. libVLC's picture covers everything that is not a
// native window above it, so each layer above the surface is a native window, opaque or shaped;
// only the loading indicator is drawn inside the overlay while the overlay is up.
//
// The mouse over it: a double click flips full screen on its window, the wheel runs the volume
// commands (a notch a step), a middle click the mute command.
class VideoArea : public QWidget {
    Q_OBJECT
public:
    VideoArea(PlayerStore& store, Commands& commands, QWidget* parent = nullptr);

    void setDropTarget(bool targeted);
    // Shows what the store holds now (overlay texts, which layers are up).
    void followStore();

    QWidget* surface() const { return surface_; }
    QWidget* idleOverlay() const { return overlay_; }
    // The loading indicator: its own window above the picture, or, while the overlay is up (as
    // it is whenever a file opens), the same spinner drawn inside the overlay.
    QWidget* loadingIndicator() const { return spinner_; }
    QWidget* inlineLoadingIndicator() const { return inlineSpinner_; }
    QWidget* dropOutline() const { return dropOutline_; }
    QWidget* dropLabel() const { return dropLabel_; }
    NoticeView* notice() const { return notice_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void applyColors();
    void layoutLayers();
    void fitSubtitle();
    void restack();

    PlayerStore& store_;
    Commands& commands_;
    bool dropTarget_ = false;
    // Wheel turns smaller than a notch, kept until they make one.
    int wheelRemainder_ = 0;
    QWidget* surface_ = nullptr;
    QWidget* overlay_ = nullptr;
    QLabel* overlayIcon_ = nullptr;
    QLabel* overlayTitle_ = nullptr;
    QLabel* overlaySubtitle_ = nullptr;
    // The subtitle's measured width and what it was measured for.
    QString measuredText_;
    QFont measuredFont_;
    int measuredWidth_ = 0;
    QPushButton* overlayButton_ = nullptr;
    QLabel* overlayHint_ = nullptr;
    QWidget* spinner_ = nullptr;
    QWidget* inlineSpinner_ = nullptr;
    QWidget* dropOutline_ = nullptr;
    QWidget* dropLabel_ = nullptr;
    NoticeView* notice_ = nullptr;
};
