#pragma once

#include <QString>
#include <QWidget>

class BarSlider;
class Commands;
class PlayerStore;
class QAbstractButton;
class QLabel;
class QToolButton;

// The control strip under the video: a scrub row (elapsed time, position slider, total time,
// and the speed while it is not 1×) and a button row (previous, skips, play/pause, next, mute, volume, full screen). It shows the
// store's values; the buttons run the window's commands, the sliders call the store. Its only
// own state is a scrub in progress: dragging the position slider previews a position, and the
// seek happens once, on release.
//
// Each button carries the symbol it shows in the property "symbol".
class TransportView : public QWidget {
    Q_OBJECT
public:
    TransportView(PlayerStore& store, Commands& commands, QWidget* parent = nullptr);

    bool isScrubbing() const { return scrubbing_; }
    double preview() const { return preview_; }

    // Slider positions are milliseconds: QSlider only holds integers.
    static int sliderValue(double seconds);

    // What the scrub row shows for these values.
    struct ScrubRow {
        QString elapsedText;
        QString durationText;
        int maximum = 0; // position slider range is 0 … maximum
        int value = 0;   // position slider value
    };
    static ScrubRow scrubRow(double elapsed, double duration, bool scrubbing, double preview);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColors();
    void applyFont();
    void scheduleScrubRow();
    void showElapsed();
    void showDuration();
    void showSeekable();
    void showPlaying();
    void showAudio();
    void showPlaylist();
    void showRate();

    void beginScrub();
    void scrubTo(int value);
    void endScrub();
    void sliderAction(int action);

    PlayerStore& store_;
    bool scrubbing_ = false;
    double preview_ = 0;
    bool scrubRowPending_ = false;
    double scheduledElapsed_ = -1; // the store's values the scheduled row update last showed
    double scheduledDuration_ = -1;

    QLabel* elapsedLabel_ = nullptr;
    BarSlider* positionSlider_ = nullptr;
    QLabel* durationLabel_ = nullptr;
    QLabel* rateLabel_ = nullptr;
    QToolButton* previousButton_ = nullptr;
    QToolButton* skipBackButton_ = nullptr;
    QAbstractButton* playPauseButton_ = nullptr;
    QToolButton* skipForwardButton_ = nullptr;
    QToolButton* nextButton_ = nullptr;
    QToolButton* muteButton_ = nullptr;
    BarSlider* volumeSlider_ = nullptr;
    QToolButton* fullScreenButton_ = nullptr;
};
