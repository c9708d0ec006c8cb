#include "ui/videoarea.h"

#include "core/playerstore.h"
#include "ui/commandbutton.h"
#include "ui/commands.h"
#include "ui/elidinglabel.h"
#include "ui/fullscreen.h"
#include "ui/icons.h"
#include "ui/noticeview.h"
#include "ui/textstyles.h"
#include "ui/videolayers.h"
#include "ui/videosurface.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFileInfo>
#include <QAction>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QWheelEvent>
#include <QWindow>

namespace {

// White at `opacity` over black: the overlay is opaque, so its dimmed texts are plain greys.
QColor whiteOverBlack(qreal opacity)
{
    const int level = qRound(255 * opacity);
    return QColor(level, level, level);
}

} // namespace

VideoArea::VideoArea(PlayerStore& store, Commands& commands, QWidget* parent)
    : QWidget(parent), store_(store), commands_(commands)
{
    setObjectName(QStringLiteral("videoArea"));
    setMinimumSize(530, 300);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);

    surface_ = new VideoSurface(store, this);

    overlay_ = new QWidget(this);
    overlay_->setObjectName(QStringLiteral("idleOverlay"));
    makeNative(overlay_);
    overlay_->setPalette(black);
    overlay_->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(overlay_);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(14);
    column->addStretch(1);

    overlayIcon_ = new QLabel(overlay_);
    overlayIcon_->setObjectName(QStringLiteral("overlayIcon"));
    overlayIcon_->setPixmap(appIconPixmap(132, devicePixelRatioF()));
    column->addWidget(overlayIcon_, 0, Qt::AlignHCenter);
    overlayIcon_->setVisible(!overlayIcon_->pixmap().isNull());

    QFont titleFont = QApplication::font();
    titleFont.setPixelSize(28);
    titleFont.setWeight(QFont::DemiBold);
    auto* title = new ElidingLabel(2, overlay_);
    title->setObjectName(QStringLiteral("overlayTitle"));
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    overlayTitle_ = title;
    column->addWidget(overlayTitle_);

    overlaySubtitle_ = new QLabel(overlay_);
    overlaySubtitle_->setObjectName(QStringLiteral("overlaySubtitle"));
    overlaySubtitle_->setFont(scaledFont(1.5));
    overlaySubtitle_->setWordWrap(true);
    overlaySubtitle_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(overlaySubtitle_, 0, Qt::AlignHCenter);

    auto* buttonRow = new QVBoxLayout;
    buttonRow->setContentsMargins(0, 10, 0, 0);
    overlayButton_ = new QPushButton(QStringLiteral("Abrir archivos…"), overlay_);
    overlayButton_->setObjectName(QStringLiteral("overlayOpenButton"));
    overlayButton_->setFont(scaledFont(1.15));
    overlayButton_->setCursor(Qt::PointingHandCursor);
    overlayButton_->setFocusPolicy(Qt::TabFocus);
    bindButton(overlayButton_, commands.openFiles(),
               {.name = overlayButton_->text(), .toolTip = CommandButton::ToolTip::None});
    buttonRow->addWidget(overlayButton_, 0, Qt::AlignHCenter);
    column->addLayout(buttonRow);

    overlayHint_ = new QLabel(QStringLiteral("O arrástralos a esta ventana"), overlay_);
    overlayHint_->setObjectName(QStringLiteral("overlayHint"));
    overlayHint_->setFont(scaledFont(1.05));
    column->addWidget(overlayHint_, 0, Qt::AlignHCenter);
    column->addStretch(1);

    QPalette overlayText = overlay_->palette();
    overlayText.setColor(QPalette::WindowText, Qt::white);
    overlayTitle_->setPalette(overlayText);
    overlayText.setColor(QPalette::WindowText, whiteOverBlack(0.65));
    overlaySubtitle_->setPalette(overlayText);
    overlayText.setColor(QPalette::WindowText, whiteOverBlack(0.45));
    overlayHint_->setPalette(overlayText);

    // Showing a native window waits on the display server, and every file opens with the
    // overlay up: the spinner inside the overlay spares each switch that wait.
    inlineSpinner_ = createInlineLoadingIndicator(overlay_);
    inlineSpinner_->hide();
    spinner_ = createLoadingIndicator(this);
    dropOutline_ = createDropOutline(this);
    dropLabel_ = createDropLabel(this);
    dropOutline_->hide();
    dropLabel_->hide();
    spinner_->hide();
    notice_ = new NoticeView(this);

    applyColors();
    followStore();
}

void VideoArea::applyColors()
{
    // The overlay is black whatever the palette; only the button takes the accent colour.
    const QColor accent = palette().color(QPalette::Highlight);
    const QString style =
        QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                       " border-radius: 8px; padding: 9px 22px; }"
                       "QPushButton:hover { background: %2; }"
                       "QPushButton:pressed { background: %3; }")
            .arg(accent.name(), accent.lighter(112).name(), accent.darker(115).name());
    if (overlayButton_->styleSheet() != style)
        overlayButton_->setStyleSheet(style);
}

void VideoArea::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The first palette change comes while the constructor still builds the layers.
    if (event->type() == QEvent::PaletteChange && dropLabel_)
        applyColors();
}

void VideoArea::followStore()
{
    const auto current = store_.playlist().currentItem();
    const bool showOverlay = !store_.hasVideo();
    if (showOverlay) {
        auto* title = static_cast<ElidingLabel*>(overlayTitle_);
        if (current) {
            title->setFullText(QFileInfo(current->url.path()).completeBaseName());
            if (overlaySubtitle_->text() != store_.status())
                overlaySubtitle_->setText(store_.status());
        } else {
            title->setFullText(QStringLiteral("Dale al play."));
            const QString idle = QStringLiteral("Tus vídeos y tu música, a gusto.");
            if (overlaySubtitle_->text() != idle)
                overlaySubtitle_->setText(idle);
        }
        if (overlayButton_->isVisibleTo(overlay_) != !current) {
            overlayButton_->setVisible(!current);
            overlayHint_->setVisible(!current);
        }
        // With something current the overlay is only a caption: clicks go to what is beneath.
        const bool takesClicks = !current;
        overlay_->setAttribute(Qt::WA_TransparentForMouseEvents, !takesClicks);
        QWindow* window = overlay_->windowHandle();
        if (window && window->flags().testFlag(Qt::WindowTransparentForInput) == takesClicks)
            window->setFlag(Qt::WindowTransparentForInput, !takesClicks);
    }
    fitSubtitle();
    // Showing a native layer makes its window; while the area is hidden (before the first show,
    // after the window closed) that would make a window tree Qt never frees. showEvent catches up.
    if (!isVisible())
        return;
    // Store ticks come five times a second: touch the native windows only on a change.
    bool shownChanged = false;
    if (overlay_->isVisibleTo(this) != showOverlay) {
        overlay_->setVisible(showOverlay);
        shownChanged = true;
    }
    if (inlineSpinner_->isVisibleTo(overlay_) != (store_.isLoading() && showOverlay))
        inlineSpinner_->setVisible(store_.isLoading() && showOverlay);
    if (spinner_->isVisibleTo(this) != (store_.isLoading() && !showOverlay)) {
        spinner_->setVisible(store_.isLoading() && !showOverlay);
        layoutLayers();
        shownChanged = true;
    }
    if (shownChanged)
        restack();
}

void VideoArea::fitSubtitle()
{
    // As wide as its text, at most the overlay's width: short texts stay centred on one line,
    // long ones wrap inside the overlay with their lines aligned to the leading edge.
    const int available = qMax(100, overlay_->width() - 64);
    // Measuring shapes the text, which costs more than all the rest of a store refresh: measure
    // again only when the text or the font changed.
    if (overlaySubtitle_->text() != measuredText_ || overlaySubtitle_->font() != measuredFont_) {
        measuredText_ = overlaySubtitle_->text();
        measuredFont_ = overlaySubtitle_->font();
        measuredWidth_ = QFontMetrics(measuredFont_).horizontalAdvance(measuredText_) + 4;
    }
    const int width = qMin(measuredWidth_, available);
    if (overlaySubtitle_->width() != width || overlaySubtitle_->minimumWidth() != width)
        overlaySubtitle_->setFixedWidth(width);
    static_cast<ElidingLabel*>(overlayTitle_)->setMaximumWidth(available);
}

void VideoArea::setDropTarget(bool targeted)
{
    if (dropTarget_ == targeted)
        return;
    dropTarget_ = targeted;
    if (!isVisible())
        return;
    dropOutline_->setVisible(targeted);
    dropLabel_->setVisible(targeted);
    // A native child shown for the first time takes its default size: place it again.
    layoutLayers();
    restack();
}

void VideoArea::restack()
{
    // Native siblings stack in the order they were raised: keep the layers' order. Not before
    // the area is shown: raising makes the native windows, and made before the window tree is
    // settled one of them is never freed.
    if (!isVisible())
        return;
    overlay_->raise();
    spinner_->raise();
    dropOutline_->raise();
    dropLabel_->raise();
    // Made only when first posted: one window less while the window is built.
    if (notice_->isVisibleTo(this))
        notice_->raise();
}

void VideoArea::layoutLayers()
{
    const QRect area = rect();
    surface_->setGeometry(area);
    overlay_->setGeometry(area);
    fitSubtitle();
    // Both spinners at the same place: the overlay covers the area exactly.
    const QSize spin = spinner_->size();
    const QPoint spinAt(area.center().x() - spin.width() / 2 + 1,
                        area.bottom() + 1 - 20 - spin.height());
    spinner_->move(spinAt);
    inlineSpinner_->move(spinAt);
    dropOutline_->setGeometry(area.adjusted(8, 8, -8, -8));
    const QSize label = dropLabel_->size();
    dropLabel_->move(area.center().x() - label.width() / 2 + 1,
                     area.center().y() - label.height() / 2 + 1);
}

void VideoArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutLayers();
}

void VideoArea::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    layoutLayers();
    followStore();
    dropOutline_->setVisible(dropTarget_);
    dropLabel_->setVisible(dropTarget_);
    restack();
}

// The mouse over the picture. Events from the native video window (libVLC's own mouse handling
// is off) and from the layers above it come up to this widget.
void VideoArea::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseDoubleClickEvent(event);
    event->accept();
    toggleFullScreen(window());
}

void VideoArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::MiddleButton)
        return QWidget::mousePressEvent(event);
    event->accept();
    commands_.mute()->trigger();
}

void VideoArea::wheelEvent(QWheelEvent* event)
{
    // A notch is 120; touchpads send smaller steps that add up to one.
    wheelRemainder_ += event->angleDelta().y();
    event->accept();
    while (wheelRemainder_ >= 120) {
        wheelRemainder_ -= 120;
        commands_.volumeUp()->trigger();
    }
    while (wheelRemainder_ <= -120) {
        wheelRemainder_ += 120;
        commands_.volumeDown()->trigger();
    }
}
