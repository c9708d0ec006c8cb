/*
 * Lays out the window's content and keeps it in step with the store. Store signals lead to
 * followStore, which rereads what is shown, or to showError, which fills one reused alert.
 * FullScreenAutoHide calls setControlsHidden, which hides everything around the picture while
 * remembering whether the user wants the playlist. An error raised before the window is on screen
 * waits: an event filter on the native window watches for its expose and then opens the alert.
 */
#include "ui/contentview.h"

#include "core/playerstore.h"
#include "ui/commandbutton.h"
#include "ui/commands.h"
#include "ui/dropintake.h"
#include "ui/elidinglabel.h"
#include "ui/fullscreenautohide.h"
#include "ui/icons.h"
#include "ui/noticeview.h"
#include "ui/playlistview.h"
#include "ui/textstyles.h"
#include "ui/transportview.h"
#include "ui/videoarea.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

namespace {

const QString errorTitle = QStringLiteral("No se pudo abrir el archivo");

} // namespace

ContentView::ContentView(PlayerStore& store, Commands& commands, QWidget* parent)
    : QWidget(parent), store_(store)
{
    setObjectName(QStringLiteral("contentView"));
    setMinimumSize(820, 520);

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    // Dragging the handle cannot squeeze the playlist to nothing, which would leave showPlaylist_
    // true with no panel to see.
    splitter_->setChildrenCollapsible(false);
    outer->addWidget(splitter_);

    playlist_ = new PlaylistView(store, commands, splitter_);
    playlist_->setObjectName(QStringLiteral("playlistView"));
    splitter_->addWidget(playlist_);

    auto* player = new QWidget(splitter_);
    player->setObjectName(QStringLiteral("playerColumn"));
    auto* column = new QVBoxLayout(player);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    videoArea_ = new VideoArea(store, commands, player);
    // The stretch of 1 gives the picture all spare height; the strip, the divider and the
    // transport bar below it have none.
    column->addWidget(videoArea_, 1);

    strip_ = new QWidget(player);
    auto* strip = strip_;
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
    stripRow->addWidget(stripName_, 1);
    stripRow->addWidget(stripStatus_, 0);
    column->addWidget(strip);

    divider_ = new QFrame(player);
    divider_->setObjectName(QStringLiteral("stripDivider"));
    divider_->setFrameShape(QFrame::HLine);
    divider_->setFrameShadow(QFrame::Plain);
    divider_->setFixedHeight(1);
    column->addWidget(divider_);

    transport_ = new TransportView(store, commands, player);
    transport_->setObjectName(QStringLiteral("transportView"));
    column->addWidget(transport_);

    splitter_->addWidget(player);
    // When the window grows, the extra width goes to the player column and the playlist keeps its
    // own.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);

    toolBar_ = new QToolBar(QStringLiteral("Barra de herramientas"), this);
    toolBar_->setObjectName(QStringLiteral("mainToolBar"));
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->setContextMenuPolicy(Qt::PreventContextMenu);
    toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolBar_->setIconSize(QSize(20, 20));
    // The panel's command lives only here: the toolbar shows the action itself.
    QAction* togglePlaylist = commands.togglePlaylist();
    toolBar_->addAction(togglePlaylist);
    connect(togglePlaylist, &QAction::triggered, this, [this] { setShowPlaylist(!showPlaylist_); });
    // The toolbar makes the button when the action is added, so it can be looked up and named only
    // after that.
    if (QWidget* button = toolBar_->widgetForAction(togglePlaylist))
        button->setObjectName(QStringLiteral("togglePlaylistButton"));
    // An empty widget that expands pushes the open button to the far end of the toolbar.
    auto* spacer = new QWidget(toolBar_);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolBar_->addWidget(spacer);
    // Opening files here is called "Abrir archivos" and has no tooltip (the icon and its name
    // say it all), so it is a button of its own that runs the command, set up as the toolbar
    // sets up the buttons of its actions.
    auto* open = new QToolButton(toolBar_);
    open->setObjectName(QStringLiteral("toolbarOpenFilesButton"));
    open->setText(QStringLiteral("Abrir archivos"));
    open->setIcon(quiveraIcon(QStringLiteral("folder.badge.plus")));
    open->setAutoRaise(true);
    open->setFocusPolicy(Qt::NoFocus);
    open->setIconSize(toolBar_->iconSize());
    open->setToolButtonStyle(toolBar_->toolButtonStyle());
    bindButton(open, commands.openFiles(),
               {.name = open->text(), .toolTip = CommandButton::ToolTip::None});
    toolBar_->addWidget(open);

    dropIntake_ = new DropIntake(store, this);
    connect(dropIntake_, &DropIntake::targetedChanged, this, &ContentView::setDropTarget);

    // One handler serves four signals: it reads everything again, so the order in which they
    // arrive does not matter.
    const auto follow = [this] { followStore(); };
    connect(&store, &PlayerStore::playlistChanged, this, follow);
    connect(&store, &PlayerStore::hasVideoChanged, this, follow);
    connect(&store, &PlayerStore::isLoadingChanged, this, follow);
    connect(&store, &PlayerStore::statusChanged, this, follow);
    connect(&store, &PlayerStore::errorChanged, this, [this] { showError(); });

    // What the store wants said, and what the volume and mute commands did (from the menu, a
    // key, the wheel or a middle click over the picture): the controls may be out of sight.
    connect(&store, &PlayerStore::noticeRequested, notice(), &NoticeView::post);
    // Qt runs slots in the order they were connected. The notices read the store's state, so the
    // command's own slot has to be connected before these for the new value to be shown.
    connect(commands.volumeUp(), &QAction::triggered, this, &ContentView::postVolumeNotice);
    connect(commands.volumeDown(), &QAction::triggered, this, &ContentView::postVolumeNotice);
    connect(commands.mute(), &QAction::triggered, this, &ContentView::postMuteNotice);

    autoHide_ = new FullScreenAutoHide(store, *videoArea_,
                                       [this](bool hidden) { setControlsHidden(hidden); }, this);
    // The divider is not registered as a control here, yet setControlsHidden hides it with the
    // rest.
    for (QWidget* control : QList<QWidget*>{playlist_, strip_, transport_, toolBar_})
        autoHide_->addControl(control);

    applyColors();
    followStore();
}

ContentView::~ContentView() = default;

// The wish is stored even while the controls are hidden. With show true and controlsHidden_ true
// the panel stays out of sight, and setControlsHidden(false) brings it back later.
void ContentView::setShowPlaylist(bool show)
{
    showPlaylist_ = show;
    playlist_->setVisible(show && !controlsHidden_);
}

NoticeView* ContentView::notice() const
{
    return videoArea_->notice();
}

void ContentView::hideWithControls(QWidget* widget)
{
    alsoHidden_.append(widget);
    autoHide_->addControl(widget);
    // A widget added while the controls are already hidden must be hidden here, because
    // setControlsHidden does nothing until the state changes.
    if (controlsHidden_)
        widget->hide();
}

void ContentView::setControlsHidden(bool hidden)
{
    if (controlsHidden_ == hidden)
        return;
    controlsHidden_ = hidden;
    // Only the picture is left: the video area takes the whole window.
    for (QWidget* widget : QList<QWidget*>{strip_, divider_, transport_, toolBar_})
        widget->setVisible(!hidden);
    playlist_->setVisible(showPlaylist_ && !hidden);
    // These widgets belong to others and may be destroyed first; their QPointer is then null and
    // is skipped.
    for (const QPointer<QWidget>& widget : std::as_const(alsoHidden_)) {
        if (widget)
            widget->setVisible(!hidden);
    }
}

// The cast drops the fraction, so a volume of 59.9 is announced as 59. While muted the text says
// so, since the number alone would suggest that sound is heard.
void ContentView::postVolumeNotice()
{
    // The engine plays the whole part of the volume.
    QString text = QStringLiteral("Volumen: %1\u00a0%").arg(int(store_.volume()));
    if (store_.muted())
        text += QStringLiteral(" (silenciado)");
    notice()->post(text);
}

// Read after the command has run, so the text names the state just reached and not the one left.
void ContentView::postMuteNotice()
{
    notice()->post(store_.muted() ? QStringLiteral("Silenciado")
                                  : QStringLiteral("Sonido activado"));
}

void ContentView::setDropTarget(bool targeted)
{
    dropTarget_ = targeted;
    videoArea_->setDropTarget(targeted);
}

// Both colours are taken from this view's palette and set as WindowText on the child, the role
// that a label's text and a plain frame line are drawn with. They are copies, so they must be set
// again whenever the view's palette changes.
void ContentView::applyColors()
{
    QPalette dimmed = stripStatus_->palette();
    dimmed.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
    stripStatus_->setPalette(dimmed);
    QPalette line = divider_->palette();
    line.setColor(QPalette::WindowText, palette().color(QPalette::Mid));
    divider_->setPalette(line);
}

// The toolbar is created after the status label and the divider, so a non-null toolBar_ means that
// both exist and applyColors can use them.
void ContentView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The first palette changes come while the constructor still builds the children.
    if (event->type() == QEvent::PaletteChange && toolBar_)
        applyColors();
}

void ContentView::followStore()
{
    const auto current = store_.playlist().currentItem();
    // The member is declared as a QLabel, but the constructor always stores an ElidingLabel in it,
    // which the cast relies on. Replacing the label with another type would break this line.
    // Without a current item the program's name is shown.
    static_cast<ElidingLabel*>(stripName_)
        ->setFullText(current ? QFileInfo(current->url.path()).fileName()
                              : QStringLiteral("Quivera"));
    if (stripStatus_->text() != store_.status())
        stripStatus_->setText(store_.status());
    videoArea_->followStore();
}

void ContentView::showError()
{
    const auto& error = store_.error();
    if (!error) {
        // Hiding does not emit finished, so the handler that clears the store's error stays out of
        // this path.
        if (alert_ && alert_->isVisible())
            alert_->hide();
        return;
    }
    if (!alert_) {
        // Built at the first error and kept for later ones; only the informative text changes
        // between them.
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
            // The error may already be gone when the alert finishes, and then there is nothing to
            // clear.
            if (store_.error())
                store_.setError(std::nullopt);
        });
    }
    // A new error while the alert is open replaces its text in place; the call below then returns
    // because the alert is visible.
    alert_->setInformativeText(*error);
    openAlertOverWindow();
}

bool ContentView::windowOnScreen() const
{
    const QWidget* top = window();
    const QWindow* handle = top->windowHandle();
    // isVisible is already true once show() was called; isExposed tells whether the window system
    // really shows the window, so both are asked.
    return top->isVisible() && handle && handle->isExposed();
}

void ContentView::openAlertOverWindow()
{
    // Checked again here because the call may come later from the event filter, when the error may
    // have been cleared.
    if (!alert_ || alert_->isVisible() || !store_.error())
        return;
    // Before the window manager has placed the main window (an error at start), a dialog
    // centred on it lands near the top-left corner: wait until the window is on screen.
    if (!windowOnScreen()) {
        QWindow* handle = window()->windowHandle();
        if (!handle) {
            // Asking for the id makes Qt create the native window, so that there is a handle to
            // watch.
            window()->winId();
            handle = window()->windowHandle();
        }
        // The same handle is not watched twice; if the native window was replaced, the filter
        // moves from the old one to the new.
        if (handle && handle != watchedWindow_) {
            if (watchedWindow_)
                watchedWindow_->removeEventFilter(this);
            watchedWindow_ = handle;
            handle->installEventFilter(this);
        }
        return;
    }
    alert_->open();
    QRect frame = alert_->geometry();
    frame.moveCenter(window()->geometry().center());
    // move() places the outer frame while geometry() leaves the frame out, so the difference is
    // subtracted. With geometry at (108, 130) and pos at (100, 100) the frame takes (8, 30), and a
    // target of (300, 300) becomes a move to (292, 270).
    alert_->move(frame.topLeft() - (alert_->geometry().topLeft() - alert_->pos()));
}

void ContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The top-level window is known by the time the view is shown. Later shows in the same window
    // change nothing, since attach returns early for it.
    dropIntake_->attach(window());
    if (appearAction_)
        appearAction_();
}

bool ContentView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == watchedWindow_ && event->type() == QEvent::Expose) {
        // Opened from the event loop: the expose is still being delivered.
        QTimer::singleShot(0, this, [this] {
            // An expose event also comes when a window stops being exposed, so the state is
            // checked; if it is not on screen yet, the filter stays for the next event.
            if (windowOnScreen()) {
                // Several exposes can queue several of these calls, and an earlier one may have
                // cleared the pointer.
                if (watchedWindow_)
                    watchedWindow_->removeEventFilter(this);
                watchedWindow_ = nullptr;
                openAlertOverWindow();
            }
        });
        // The event is only observed; returning false lets the window handle its expose as usual.
        return false;
    }
    return QWidget::eventFilter(watched, event);
}
