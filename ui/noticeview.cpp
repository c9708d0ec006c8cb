#include "ui/noticeview.h"

#include "ui/textstyles.h"
#include "ui/videolayers.h"

#include <QEvent>
#include <QPainter>
#include <QWindow>

namespace {

constexpr int horizontalPadding = 18;
constexpr int verticalPadding = 9;

} // namespace

NoticeView::NoticeView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("notice"));
    makeNative(this);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFont(scaledFont(1.15, QFont::DemiBold));
    hideTimer_.setSingleShot(true);
    hideTimer_.setInterval(displayTime);
    connect(&hideTimer_, &QTimer::timeout, this, &QWidget::hide);
    // Follows the parent's size, to stay in its corner and inside it.
    parent->installEventFilter(this);
    hide();
}

void NoticeView::post(const QString& text)
{
    text_ = text;
    if (!parentWidget()->isVisible())
        return;
    fitAndPlace();
    show();
    // A click meant for the picture goes through to it, and the X server never gives this
    // window the keyboard. Set once shown: showing sets the window's flags from the widget's.
    QWindow* window = windowHandle();
    if (window && !window->flags().testFlag(Qt::WindowTransparentForInput))
        window->setFlag(Qt::WindowTransparentForInput);
    // Above the idle overlay, the spinner and whatever native layer was raised last.
    raise();
    update();
    hideTimer_.start();
}

void NoticeView::fitAndPlace()
{
    const QFontMetrics metrics(font());
    const int room = qMax(80, parentWidget()->width() - 2 * margin - 2 * horizontalPadding);
    shownText_ = metrics.elidedText(text_, Qt::ElideRight, room);
    const QSize size(metrics.horizontalAdvance(shownText_) + 2 * horizontalPadding,
                     metrics.height() + 2 * verticalPadding);
    if (this->size() != size) {
        setFixedSize(size);
        shapeAsCapsule(this);
    }
    move(parentWidget()->width() - margin - width(), margin);
}

bool NoticeView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        fitAndPlace();
    return QWidget::eventFilter(watched, event);
}

void NoticeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(44, 44, 48));
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, shownText_);
}
