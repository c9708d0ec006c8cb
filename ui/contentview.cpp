#include "ui/contentview.h"

#include "core/playerstore.h"
#include "ui/dropintake.h"
#include "ui/icons.h"
#include "ui/playlistview.h"
#include "ui/transportview.h"
#include "ui/videosurface.h"

#include <QAction>
#include <QApplication>
#include <QBitmap>
#include <QBoxLayout>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSplitter>
#include <QSvgRenderer>
#include <QTextLayout>
#include <QTimer>
#include <QToolBar>
#include <QWindow>

namespace {

const QString errorTitle = QStringLiteral("No se pudo abrir el archivo");

// A label that keeps its full text and shows as much as fits in `maxLines` lines, the last
// one cut with an ellipsis.
class ElidingLabel : public QLabel {
public:
    ElidingLabel(int maxLines, QWidget* parent = nullptr) : QLabel(parent), maxLines_(maxLines)
    {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    void setFullText(const QString& text)
    {
        if (text == fullText_)
            return;
        fullText_ = text;
        setProperty("fullText", text);
        setToolTip(QString());
        elide();
    }
    const QString& fullText() const { return fullText_; }

    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        const int lines = qMax(1, int(text().count(QLatin1Char('\n'))) + 1);
        return {metrics.horizontalAdvance(fullText_) + 2, metrics.lineSpacing() * lines + 2};
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide()
    {
        const int width = qMax(1, contentsRect().width());
        const QFontMetrics metrics(font());
        QTextLayout layout(fullText_, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList lines;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            if (lines.size() == maxLines_ - 1) {
                lines.append(
                    metrics.elidedText(fullText_.mid(line.textStart()), Qt::ElideRight, width));
                break;
            }
            lines.append(fullText_.mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        const QString shown = lines.join(QLatin1Char('\n'));
        if (shown != text()) {
            setText(shown);
            updateGeometry();
        }
    }

    int maxLines_;
    QString fullText_;
};

// White at `opacity` over black: the overlay is opaque, so its dimmed texts are plain greys.
QColor whiteOverBlack(qreal opacity)
{
    const int level = qRound(255 * opacity);
    return QColor(level, level, level);
}

void makeNative(QWidget* widget)
{
    widget->setAttribute(Qt::WA_NativeWindow);
    widget->setAttribute(Qt::WA_DontCreateNativeAncestors);
}

QFont scaledFont(qreal factor, QFont::Weight weight = QFont::Normal)
{
    QFont font = QApplication::font();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else
        font.setPixelSize(qRound(font.pixelSize() * factor));
    font.setWeight(weight);
    return font;
}

// Indeterminate spinner on an opaque disc: over a playing video a translucent widget would be
// drawn against black, so the disc is its own shape.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("loadingIndicator"));
        makeNative(this);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(32, 32);
        timer_.setInterval(80);
        connect(&timer_, &QTimer::timeout, this, [this] {
            angle_ = (angle_ + 30) % 360;
            update();
        });
        QBitmap shape(size());
        shape.fill(Qt::color0);
        QPainter painter(&shape);
        painter.setBrush(Qt::color1);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(rect());
        painter.end();
        setMask(shape);
    }

protected:
    void showEvent(QShowEvent*) override { timer_.start(); }
    void hideEvent(QHideEvent*) override { timer_.stop(); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), QColor(28, 28, 30));
        const QRectF ring = QRectF(rect()).adjusted(8, 8, -8, -8);
        painter.setPen(QPen(QColor(255, 255, 255, 60), 2.5));
        painter.drawEllipse(ring);
        painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
        painter.drawArc(ring, -angle_ * 16, 100 * 16);
    }

private:
    QTimer timer_;
    int angle_ = 0;
};

// The drop outline: a rounded ring only, so the video keeps showing through its middle.
class DropOutline : public QWidget {
public:
    explicit DropOutline(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("dropHighlight"));
        makeNative(this);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        QBitmap shape(size());
        shape.fill(Qt::color0);
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(Qt::color1, lineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(ringPath());
        painter.end();
        setMask(shape);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Highlight));
    }

private:
    static constexpr int lineWidth = 4;
    QPainterPath ringPath() const
    {
        QPainterPath path;
        const qreal half = lineWidth / 2.0;
        path.addRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 12, 12);
        return path;
    }
};

// "Soltar para añadir y reproducir" on an opaque capsule.
class DropLabel : public QWidget {
public:
    explicit DropLabel(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("dropLabel"));
        makeNative(this);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFont(scaledFont(1.1, QFont::DemiBold));
        const QFontMetrics metrics(font());
        const QSize textSize(metrics.horizontalAdvance(text()), metrics.height());
        setFixedSize(textSize + QSize(2 * padding + 12, 2 * padding));
        QBitmap shape(size());
        shape.fill(Qt::color0);
        QPainter painter(&shape);
        painter.setBrush(Qt::color1);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
        painter.end();
        setMask(shape);
    }
    static QString text() { return QStringLiteral("Soltar para añadir y reproducir"); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), QColor(44, 44, 48));
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    static constexpr int padding = 16;
};

QPixmap appIconPixmap(int box, qreal ratio)
{
    const QString path = appIconResourcePath();
    if (path.isEmpty())
        return {};
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    QSize size = renderer.defaultSize();
    size.scale(box, box, Qt::KeepAspectRatio);
    QPixmap pixmap(size * ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

} // namespace

// MARK: - VideoArea

VideoArea::VideoArea(PlayerStore& store, QWidget* parent) : QWidget(parent), store_(store)
{
    setObjectName(QStringLiteral("videoArea"));
    setMinimumSize(530, 300);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);

    surface_ = new VideoSurface(store.player(), this);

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
    const QColor accent = palette().color(QPalette::Highlight);
    overlayButton_->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                       " border-radius: 8px; padding: 9px 22px; }"
                       "QPushButton:hover { background: %2; }"
                       "QPushButton:pressed { background: %3; }")
            .arg(accent.name(), accent.lighter(112).name(), accent.darker(115).name()));
    buttonRow->addWidget(overlayButton_, 0, Qt::AlignHCenter);
    column->addLayout(buttonRow);
    connect(overlayButton_, &QPushButton::clicked, this, [this] { store_.openFiles(); });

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

    spinner_ = new Spinner(this);
    dropOutline_ = new DropOutline(this);
    dropLabel_ = new DropLabel(this);
    dropOutline_->hide();
    dropLabel_->hide();
    spinner_->hide();

    render();
}

void VideoArea::render()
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
    // after the window closed) that would make a window tree Qt never frees. showEvent renders.
    if (!isVisible())
        return;
    // Store ticks come five times a second: touch the native windows only on a change.
    bool shownChanged = false;
    if (overlay_->isVisibleTo(this) != showOverlay) {
        overlay_->setVisible(showOverlay);
        shownChanged = true;
    }
    if (spinner_->isVisibleTo(this) != store_.isLoading()) {
        spinner_->setVisible(store_.isLoading());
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
    const QFontMetrics metrics(overlaySubtitle_->font());
    const int natural = metrics.horizontalAdvance(overlaySubtitle_->text()) + 4;
    const int width = qMin(natural, available);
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
}

void VideoArea::layoutLayers()
{
    const QRect area = rect();
    surface_->setGeometry(area);
    overlay_->setGeometry(area);
    fitSubtitle();
    const QSize spin = spinner_->size();
    spinner_->move(area.center().x() - spin.width() / 2 + 1,
                   area.bottom() + 1 - 20 - spin.height());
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
    render();
    dropOutline_->setVisible(dropTarget_);
    dropLabel_->setVisible(dropTarget_);
    restack();
}

// MARK: - ContentView

ContentView::ContentView(PlayerStore& store, QWidget* parent) : QWidget(parent), store_(store)
{
    setObjectName(QStringLiteral("contentView"));
    setMinimumSize(820, 520);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setChildrenCollapsible(false);
    outer->addWidget(splitter_);

    playlist_ = new PlaylistView(store, splitter_);
    playlist_->setObjectName(QStringLiteral("playlistView"));
    splitter_->addWidget(playlist_);

    auto* player = new QWidget(splitter_);
    player->setObjectName(QStringLiteral("playerColumn"));
    auto* column = new QVBoxLayout(player);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    videoArea_ = new VideoArea(store, player);
    column->addWidget(videoArea_, 1);

    auto* strip = new QWidget(player);
    strip->setObjectName(QStringLiteral("statusStrip"));
    auto* stripRow = new QHBoxLayout(strip);
    stripRow->setContentsMargins(22, 10, 22, 10);
    auto* name = new ElidingLabel(1, strip);
    name->setObjectName(QStringLiteral("stripName"));
    name->setFont(scaledFont(0.9));
    stripName_ = name;
    stripStatus_ = new QLabel(strip);
    stripStatus_->setObjectName(QStringLiteral("stripStatus"));
    stripStatus_->setFont(scaledFont(0.9));
    QPalette dimmed = stripStatus_->palette();
    dimmed.setColor(QPalette::WindowText, dimmed.color(QPalette::PlaceholderText));
    stripStatus_->setPalette(dimmed);
    stripRow->addWidget(stripName_, 1);
    stripRow->addWidget(stripStatus_, 0);
    column->addWidget(strip);

    auto* divider = new QFrame(player);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    QPalette line = divider->palette();
    line.setColor(QPalette::WindowText, line.color(QPalette::Mid));
    divider->setPalette(line);
    column->addWidget(divider);

    transport_ = new TransportView(store, player);
    transport_->setObjectName(QStringLiteral("transportView"));
    column->addWidget(transport_);

    splitter_->addWidget(player);
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);

    toolBar_ = new QToolBar(QStringLiteral("Barra de herramientas"), this);
    toolBar_->setObjectName(QStringLiteral("mainToolBar"));
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->setContextMenuPolicy(Qt::PreventContextMenu);
    toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolBar_->setIconSize(QSize(20, 20));
    togglePlaylistAction_ = toolBar_->addAction(quiveraIcon(QStringLiteral("sidebar.left")),
                                                QStringLiteral("Mostrar lista"));
    togglePlaylistAction_->setObjectName(QStringLiteral("togglePlaylistAction"));
    togglePlaylistAction_->setToolTip(QStringLiteral("Mostrar u ocultar lista"));
    connect(togglePlaylistAction_, &QAction::triggered, this,
            [this] { setShowPlaylist(!showPlaylist_); });
    auto* spacer = new QWidget(toolBar_);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolBar_->addWidget(spacer);
    openFilesAction_ = toolBar_->addAction(quiveraIcon(QStringLiteral("folder.badge.plus")),
                                           QStringLiteral("Abrir archivos"));
    openFilesAction_->setObjectName(QStringLiteral("toolbarOpenFilesAction"));
    connect(openFilesAction_, &QAction::triggered, this, [this] { store_.openFiles(); });
    if (QWidget* button = toolBar_->widgetForAction(openFilesAction_)) {
        // This button has no tooltip: the icon and its name say it all.
        button->setObjectName(QStringLiteral("toolbarOpenFilesButton"));
        button->installEventFilter(this);
    }
    if (QWidget* button = toolBar_->widgetForAction(togglePlaylistAction_))
        button->setObjectName(QStringLiteral("togglePlaylistButton"));

    dropIntake_ = new DropIntake(store, this);
    connect(dropIntake_, &DropIntake::targetedChanged, this, &ContentView::setDropTarget);

    const auto update = [this] { render(); };
    connect(&store, &PlayerStore::playlistChanged, this, update);
    connect(&store, &PlayerStore::hasVideoChanged, this, update);
    connect(&store, &PlayerStore::isLoadingChanged, this, update);
    connect(&store, &PlayerStore::statusChanged, this, update);
    connect(&store, &PlayerStore::errorChanged, this, [this] { renderError(); });
    render();
}

ContentView::~ContentView() = default;

void ContentView::setShowPlaylist(bool show)
{
    showPlaylist_ = show;
    playlist_->setVisible(show);
}

void ContentView::setDropTarget(bool targeted)
{
    dropTarget_ = targeted;
    videoArea_->setDropTarget(targeted);
}

void ContentView::render()
{
    const auto current = store_.playlist().currentItem();
    static_cast<ElidingLabel*>(stripName_)
        ->setFullText(current ? QFileInfo(current->url.path()).fileName()
                              : QStringLiteral("Quivera"));
    if (stripStatus_->text() != store_.status())
        stripStatus_->setText(store_.status());
    videoArea_->render();
}

void ContentView::renderError()
{
    const auto& error = store_.error();
    if (!error) {
        if (alert_ && alert_->isVisible())
            alert_->hide();
        return;
    }
    if (!alert_) {
        alert_ = new QMessageBox(this);
        alert_->setObjectName(QStringLiteral("errorAlert"));
        alert_->setIcon(QMessageBox::Warning);
        alert_->setWindowTitle(errorTitle);
        alert_->setText(errorTitle);
        QPushButton* accept = alert_->addButton(QStringLiteral("Aceptar"), QMessageBox::RejectRole);
        accept->setObjectName(QStringLiteral("errorAlertAccept"));
        alert_->setDefaultButton(accept);
        alert_->setEscapeButton(accept);
        alert_->setWindowModality(Qt::WindowModal);
        // Room for a sentence per line instead of a narrow column of words.
        alert_->setStyleSheet(
            QStringLiteral("QLabel#qt_msgbox_informativelabel { min-width: 360px; }"));
        // Any way the alert goes away clears the error; hiding it from here does not.
        connect(alert_, &QMessageBox::finished, this, [this] {
            if (store_.error())
                store_.setError(std::nullopt);
        });
    }
    alert_->setInformativeText(*error);
    if (!alert_->isVisible())
        alert_->open();
}

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    dropIntake_->attach(window());
    if (appearAction_)
        appearAction_();
}

bool ContentView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip && watched->objectName() == "toolbarOpenFilesButton")
        return true;
    return QWidget::eventFilter(watched, event);
}
