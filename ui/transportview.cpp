#include "ui/transportview.h"

#include "core/playbackrate.h"
#include "core/playerstore.h"
#include "ui/barslider.h"
#include "ui/commandbutton.h"
#include "ui/commands.h"
#include "ui/symbolicon.h"
#include "ui/timetext.h"

#include <QAbstractButton>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const char* const symbolProperty = "symbol";
constexpr int volumeScale = 10; // volume slider steps per volume unit

// The centre button: the one control with a filled, rounded accent background.
class PlayPauseButton : public QAbstractButton {
public:
    explicit PlayPauseButton(QWidget* parent) : QAbstractButton(parent)
    {
        setFixedSize(52, 44);
        setIconSize(QSize(24, 24));
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::Highlight);
        if (isDown())
            fill = fill.darker(120);
        else if (underMouse())
            fill = fill.lighter(110);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 14, 14);
        const QSize size = iconSize();
        icon().paint(
            &painter,
            QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    }
};

QToolButton* plainButton(QWidget* parent, const QString& objectName)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setIconSize(QSize(20, 20));
    // Buttons stay out of the focus chain, as platform toolbar buttons do: the keyboard keeps
    // working on the list or the slider that had focus.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QColor secondaryColor(const QPalette& palette)
{
    return palette.color(QPalette::PlaceholderText);
}

// Sets the icon only when the symbol changes: a tick must not repaint buttons.
void showSymbol(QAbstractButton* button, const QString& symbol, const QColor& color)
{
    if (button->property(symbolProperty).toString() == symbol)
        return;
    button->setProperty(symbolProperty, symbol);
    button->setIcon(symbolIcon(symbol, color,
                               button->palette().color(QPalette::Disabled, QPalette::ButtonText)));
}

void showText(QLabel* label, const QString& text)
{
    if (label->text() != text)
        label->setText(text);
}

// The time labels are as wide as the widest time they show ("10:00:00"), and no narrower than
// 60 pixels: the slider between them keeps its length as the time grows.
int timeLabelWidth(const QFont& font)
{
    const QFontMetrics metrics(font);
    int digit = 0;
    for (char c = '0'; c <= '9'; ++c)
        digit = std::max(digit, metrics.horizontalAdvance(QLatin1Char(c)));
    const int widest = 6 * digit + 2 * metrics.horizontalAdvance(QLatin1Char(':'));
    return std::max(60, widest + 2);
}

} // namespace

int TransportView::sliderValue(double seconds)
{
    const double ms = std::round(seconds * 1000);
    if (!(ms > 0))
        return 0;
    return ms >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max()
                                                         : int(ms);
}

TransportView::TransportView(PlayerStore& store, Commands& commands, QWidget* parent)
    : QWidget(parent), store_(store)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 18, 22, 18);
    column->setSpacing(16);

    // Scrub row: small, dimmed time labels beside the position slider.
    auto* scrubRow = new QHBoxLayout;
    scrubRow->setSpacing(12);

    elapsedLabel_ = new QLabel(this);
    elapsedLabel_->setObjectName(QStringLiteral("elapsedLabel"));
    elapsedLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    positionSlider_ = new BarSlider(this);
    positionSlider_->setObjectName(QStringLiteral("positionSlider"));
    positionSlider_->setAccessibleName(QStringLiteral("Posición de reproducción"));
    positionSlider_->setRange(0, sliderValue(1));
    positionSlider_->setSingleStep(5000);
    positionSlider_->setPageStep(30000);
    // Wheel ticks come by the dozen from a touchpad, each would be a seek.
    positionSlider_->setWheelEnabled(false);
    durationLabel_ = new QLabel(this);
    durationLabel_->setObjectName(QStringLiteral("durationLabel"));
    durationLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The speed, after the total time it changes the pace of; shown only while not 1×.
    rateLabel_ = new QLabel(this);
    rateLabel_->setObjectName(QStringLiteral("rateLabel"));
    rateLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    rateLabel_->setToolTip(QStringLiteral("Velocidad de reproducción"));
    rateLabel_->setVisible(false);
    scrubRow->addWidget(elapsedLabel_);
    scrubRow->addWidget(positionSlider_, 1);
    scrubRow->addWidget(durationLabel_);
    scrubRow->addWidget(rateLabel_);
    column->addLayout(scrubRow);

    // Button row.
    auto* buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(18);
    previousButton_ = plainButton(this, QStringLiteral("previousButton"));
    skipBackButton_ = plainButton(this, QStringLiteral("skipBackButton"));
    auto* playPause = new PlayPauseButton(this);
    playPause->setObjectName(QStringLiteral("playPauseButton"));
    playPause->setFocusPolicy(Qt::NoFocus);
    playPauseButton_ = playPause;
    skipForwardButton_ = plainButton(this, QStringLiteral("skipForwardButton"));
    nextButton_ = plainButton(this, QStringLiteral("nextButton"));
    muteButton_ = plainButton(this, QStringLiteral("muteButton"));
    muteButton_->setFixedWidth(24);
    volumeSlider_ = new BarSlider(this);
    volumeSlider_->setObjectName(QStringLiteral("volumeSlider"));
    volumeSlider_->setAccessibleName(QStringLiteral("Volumen"));
    volumeSlider_->setFixedWidth(95);
    volumeSlider_->setRange(0, 100 * volumeScale);
    volumeSlider_->setSingleStep(5 * volumeScale);
    volumeSlider_->setPageStep(10 * volumeScale);
    fullScreenButton_ = plainButton(this, QStringLiteral("fullScreenButton"));

    buttonRow->addWidget(previousButton_);
    buttonRow->addWidget(skipBackButton_);
    buttonRow->addWidget(playPauseButton_);
    buttonRow->addWidget(skipForwardButton_);
    buttonRow->addWidget(nextButton_);
    buttonRow->addSpacing(16);
    buttonRow->addStretch(1);
    buttonRow->addWidget(muteButton_);
    buttonRow->addWidget(volumeSlider_);
    buttonRow->addWidget(fullScreenButton_);
    column->addLayout(buttonRow);

    // User gestures.
    connect(positionSlider_, &QSlider::sliderPressed, this, &TransportView::beginScrub);
    connect(positionSlider_, &QSlider::sliderMoved, this, &TransportView::scrubTo);
    connect(positionSlider_, &QSlider::sliderReleased, this, &TransportView::endScrub);
    connect(positionSlider_, &QSlider::actionTriggered, this, &TransportView::sliderAction);
    connect(volumeSlider_, &QSlider::valueChanged, this,
            [this](int value) { store_.setVolume(double(value) / volumeScale); });

    // The buttons run the window's commands and name their shortcuts. "Anterior" is enabled only
    // with a current entry, where the menu's is always enabled; play/pause is named by the
    // command ("Pausar", "Reproducir"); mute keeps "Silenciar" while the menu says "Activar
    // sonido".
    bindButton(previousButton_, commands.previous(), {.enabled = CommandButton::Enabled::OwnRule});
    bindButton(skipBackButton_, commands.skipBackward());
    bindButton(playPauseButton_, commands.playPause());
    bindButton(skipForwardButton_, commands.skipForward());
    bindButton(nextButton_, commands.next());
    bindButton(muteButton_, commands.mute(), {.name = QStringLiteral("Silenciar")});
    bindButton(fullScreenButton_, commands.fullScreen());

    // Volume changes that cannot be kept between runs are said where the volume is set, quietly.
    const auto showPreferencesProblem = [this] {
        if (volumeSlider_->toolTip() != store_.preferencesProblem())
            volumeSlider_->setToolTip(store_.preferencesProblem());
        volumeSlider_->setAccessibleDescription(store_.preferencesProblem());
    };
    connect(&store_, &PlayerStore::preferencesProblemChanged, this, showPreferencesProblem);
    showPreferencesProblem();

    // Store notifications: each one updates only the widgets that show that field.
    connect(&store_, &PlayerStore::elapsedChanged, this, &TransportView::scheduleScrubRow);
    connect(&store_, &PlayerStore::durationChanged, this, &TransportView::scheduleScrubRow);
    connect(&store_, &PlayerStore::isSeekableChanged, this, &TransportView::showSeekable);
    connect(&store_, &PlayerStore::isPlayingChanged, this, &TransportView::showPlaying);
    connect(&store_, &PlayerStore::volumeChanged, this, &TransportView::showAudio);
    connect(&store_, &PlayerStore::mutedChanged, this, &TransportView::showAudio);
    connect(&store_, &PlayerStore::playlistChanged, this, &TransportView::showPlaylist);
    connect(&store_, &PlayerStore::rateChanged, this, &TransportView::showRate);

    applyColors();
    applyFont();
    showDuration();
    showSeekable();
    showPlaylist();
    showRate();
    // Fixed boxes: a new time text repaints its label but never lays out the window again.
    for (QLabel* label : {elapsedLabel_, durationLabel_})
        label->setFixedHeight(label->sizeHint().height());
}

void TransportView::applyColors()
{
    QPalette dimmed = palette();
    dimmed.setColor(QPalette::WindowText, secondaryColor(palette()));
    elapsedLabel_->setPalette(dimmed);
    durationLabel_->setPalette(dimmed);
    rateLabel_->setPalette(dimmed);

    // Icons are drawn in the palette's colours: forget them so they are drawn again.
    const QList<QAbstractButton*> buttons{previousButton_,    skipBackButton_, playPauseButton_,
                                          skipForwardButton_, nextButton_,     muteButton_,
                                          fullScreenButton_};
    for (QAbstractButton* button : buttons)
        button->setProperty(symbolProperty, QVariant());
    const QColor iconColor = palette().color(QPalette::ButtonText);
    showSymbol(previousButton_, QStringLiteral("backward.end.fill"), iconColor);
    showSymbol(skipBackButton_, QStringLiteral("gobackward.10"), iconColor);
    showSymbol(skipForwardButton_, QStringLiteral("goforward.10"), iconColor);
    showSymbol(nextButton_, QStringLiteral("forward.end.fill"), iconColor);
    showSymbol(fullScreenButton_, QStringLiteral("arrow.up.left.and.arrow.down.right"), iconColor);
    showPlaying();
    showAudio();
}

void TransportView::applyFont()
{
    // Small digits beside the slider, as wide as the font needs.
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    const int width = timeLabelWidth(caption);
    for (QLabel* label : {elapsedLabel_, durationLabel_}) {
        label->setFont(caption);
        label->setFixedWidth(width);
    }
    // As wide as the widest speed: a new speed never moves the slider.
    rateLabel_->setFont(caption);
    int rateWidth = 0;
    for (double step : PlaybackRate::steps)
        rateWidth = std::max(rateWidth,
                             QFontMetrics(caption).horizontalAdvance(PlaybackRate::text(step)));
    rateLabel_->setFixedWidth(rateWidth + 2);
}

void TransportView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The first changes come while the constructor still builds the children.
    if (!fullScreenButton_)
        return;
    if (event->type() == QEvent::PaletteChange)
        applyColors();
    else if (event->type() == QEvent::FontChange)
        applyFont();
}

TransportView::ScrubRow TransportView::scrubRow(double elapsed, double duration, bool scrubbing,
                                                double preview)
{
    // The slider is limited to the medium, the label is not: it may read past the end.
    const double range = std::max(duration, 1.0);
    const double shown = scrubbing ? preview : elapsed;
    return ScrubRow{timeText(shown), timeText(duration), sliderValue(range),
                    sliderValue(scrubbing ? preview : std::min(elapsed, range))};
}

void TransportView::scheduleScrubRow()
{
    // A refresh can write a field twice (at the end of a medium: the engine's time, then the
    // duration): the row shows the last values once the refresh is over, so writes that end
    // where they started repaint nothing.
    if (scrubRowPending_)
        return;
    scrubRowPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            scrubRowPending_ = false;
            // Most refreshes write the values the row already shows: then there is nothing
            // to format or compare.
            if (store_.elapsed() == scheduledElapsed_ && store_.duration() == scheduledDuration_)
                return;
            scheduledElapsed_ = store_.elapsed();
            scheduledDuration_ = store_.duration();
            showDuration();
        },
        Qt::QueuedConnection);
}

void TransportView::showElapsed()
{
    const ScrubRow row = scrubRow(store_.elapsed(), store_.duration(), scrubbing_, preview_);
    showText(elapsedLabel_, row.elapsedText);
    if (scrubbing_)
        return; // the handle stays where the user holds it
    if (positionSlider_->value() != row.value) {
        const QSignalBlocker quiet(positionSlider_);
        positionSlider_->setValue(row.value);
    }
}

void TransportView::showDuration()
{
    const ScrubRow row = scrubRow(store_.elapsed(), store_.duration(), scrubbing_, preview_);
    showText(durationLabel_, row.durationText);
    if (positionSlider_->maximum() != row.maximum && !scrubbing_) {
        const QSignalBlocker quiet(positionSlider_);
        positionSlider_->setMaximum(row.maximum);
    }
    showElapsed();
}

void TransportView::showSeekable()
{
    positionSlider_->setEnabled(store_.isSeekable());
}

void TransportView::showPlaying()
{
    const bool playing = store_.isPlaying();
    showSymbol(playPauseButton_,
               playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill"),
               palette().color(QPalette::HighlightedText));
}

void TransportView::showAudio()
{
    const bool silent = store_.muted() || store_.volume() == 0;
    showSymbol(muteButton_,
               silent ? QStringLiteral("speaker.slash.fill")
                      : QStringLiteral("speaker.wave.2.fill"),
               palette().color(QPalette::ButtonText));
    const int value = int(std::lround(std::clamp(store_.volume(), 0.0, 100.0) * volumeScale));
    if (volumeSlider_->value() != value && !volumeSlider_->isSliderDown()) {
        const QSignalBlocker quiet(volumeSlider_);
        volumeSlider_->setValue(value);
    }
}

void TransportView::showPlaylist()
{
    const Playlist& playlist = store_.playlist();
    const bool hasCurrent = playlist.indexOf(playlist.currentID) >= 0;
    if (previousButton_->isEnabled() != hasCurrent)
        previousButton_->setEnabled(hasCurrent);
}

void TransportView::showRate()
{
    const double rate = store_.rate();
    const bool shown = !PlaybackRate::same(rate, PlaybackRate::normal);
    if (shown)
        showText(rateLabel_, PlaybackRate::text(rate));
    // Hidden, not empty: at 1× the slider keeps the room.
    if (rateLabel_->isVisibleTo(this) != shown)
        rateLabel_->setVisible(shown);
}

void TransportView::beginScrub()
{
    // A press on the groove has already moved the handle to the pointer: that is where the
    // drag starts. A press on the handle starts from the playback position.
    const int shownValue = scrubRow(store_.elapsed(), store_.duration(), false, 0).value;
    preview_ = positionSlider_->sliderPosition() != shownValue
                   ? positionSlider_->sliderPosition() / 1000.0
                   : store_.elapsed();
    scrubbing_ = true;
    showElapsed();
}

void TransportView::scrubTo(int value)
{
    if (!scrubbing_)
        return;
    preview_ = value / 1000.0;
    showText(elapsedLabel_, timeText(preview_));
}

void TransportView::endScrub()
{
    if (!scrubbing_)
        return;
    store_.seek(preview_);
    scrubbing_ = false;
    showDuration();
}

void TransportView::sliderAction(int action)
{
    // Keyboard steps: each is one gesture and one seek. Mouse presses and drags end in
    // endScrub instead.
    if (action == QAbstractSlider::SliderNoAction || positionSlider_->isSliderDown() ||
        positionSlider_->isHandlingPress())
        return;
    store_.seek(positionSlider_->sliderPosition() / 1000.0);
}
