/*
 * Builds the small widgets that sit over the video picture and hands each out through a factory
 * function as a plain QWidget. The layers with a window of their own go through one preparation
 * step that names them, makes them native and lets clicks pass. Outlines come from one-bit masks,
 * so the paint handlers can fill their whole rectangle with an opaque colour and leave the cutting
 * to the mask. A mask is drawn for the size the widget has at that moment, so sizing has to come
 * before shaping.
 */
#include "ui/videolayers.h"

#include "ui/textstyles.h"

#include <QBitmap>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

void makeNative(QWidget* widget)
{
    widget->setAttribute(Qt::WA_NativeWindow);
    widget->setAttribute(Qt::WA_DontCreateNativeAncestors);
}

namespace {

// A layer above the picture: its own native window that lets every click through.
void prepareLayer(QWidget* layer, const QString& name)
{
    layer->setObjectName(name);
    makeNative(layer);
    layer->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Shapes the widget to what `draw` paints in colour 1 on a bitmap of the widget's size.
template <typename Draw> void shapeTo(QWidget* widget, Draw draw)
{
    QBitmap shape(widget->size());
    shape.fill(Qt::color0);
    QPainter painter(&shape);
    // A mask has one bit per pixel, so there are no partly covered edge pixels to keep.
    painter.setRenderHint(QPainter::Antialiasing, false);
    draw(painter);
    // The painter must let go of the bitmap before it is used as the mask.
    painter.end();
    widget->setMask(shape);
}

// Indeterminate spinner on an opaque disc: over a playing video a translucent widget would be
// drawn against black, so the disc is its own shape.
class Spinner : public QWidget {
public:
    Spinner(QWidget* parent, bool ownWindow) : QWidget(parent)
    {
        if (ownWindow) {
            prepareLayer(this, QStringLiteral("loadingIndicator"));
        } else {
            setObjectName(QStringLiteral("inlineLoadingIndicator"));
            setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        // The size is fixed before the mask is made below, so one mask serves for the spinner's
        // whole life.
        setFixedSize(32, 32);
        timer_.setInterval(80);
        connect(&timer_, &QTimer::timeout, this, [this] {
            // Twelve steps of 30 degrees at 80 ms each make a full turn in about a second; the
            // modulo keeps the angle in 0 to 330.
            angle_ = (angle_ + 30) % 360;
            update();
        });
        shapeTo(this, [this](QPainter& painter) {
            painter.setBrush(Qt::color1);
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(rect());
        });
    }

protected:
    // The timer runs only between show and hide, so a hidden spinner causes no repaints. It
    // resumes from the angle it stopped at.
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
        // Qt counts arc angles in sixteenths of a degree, counterclockwise, so the negated start
        // turns the arc clockwise. At angle 30 it starts at -480 and spans 1600, which is 100
        // degrees.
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
        prepareLayer(this, QStringLiteral("dropHighlight"));
    }

protected:
    // The outline has no fixed size, so its mask is redrawn at every resize; an old mask would
    // leave the ring at the former size.
    void resizeEvent(QResizeEvent*) override
    {
        shapeTo(this, [this](QPainter& painter) {
            painter.setPen(QPen(Qt::color1, lineWidth));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(ringPath());
        });
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Fills everything, middle included; the mask leaves only the ring visible.
        painter.fillRect(rect(), palette().color(QPalette::Highlight));
    }

private:
    static constexpr int lineWidth = 4;
    QPainterPath ringPath() const
    {
        QPainterPath path;
        // A pen straddles its path, so the path is inset by half the line width. With a width of 4
        // it runs 2 pixels in, and the stroke covers pixels 0 to 4 from the edge instead of being
        // cut in half.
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
        prepareLayer(this, QStringLiteral("dropLabel"));
        // The font is set before measuring, since the fixed size below derives from its metrics.
        setFont(scaledFont(1.1, QFont::DemiBold));
        const QFontMetrics metrics(font());
        const QSize textSize(metrics.horizontalAdvance(text()), metrics.height());
        // Text 200 by 20 gives a label of 244 by 52: 16 of padding on every side, plus 12 more in
        // width for the round ends.
        setFixedSize(textSize + QSize(2 * padding + 12, 2 * padding));
        shapeAsCapsule(this);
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

} // namespace

// The mask doesn't follow later size changes, so a widget that is resized needs another call.
void shapeAsCapsule(QWidget* widget)
{
    shapeTo(widget, [widget](QPainter& painter) {
        painter.setBrush(Qt::color1);
        painter.setPen(Qt::NoPen);
        // Half the height as radius makes each end a half circle: a height of 52 gives 26.
        const qreal radius = widget->height() / 2.0;
        painter.drawRoundedRect(widget->rect(), radius, radius);
    });
}

QWidget* createLoadingIndicator(QWidget* parent)
{
    return new Spinner(parent, true);
}

QWidget* createInlineLoadingIndicator(QWidget* parent)
{
    return new Spinner(parent, false);
}

QWidget* createDropOutline(QWidget* parent)
{
    return new DropOutline(parent);
}

QWidget* createDropLabel(QWidget* parent)
{
    return new DropLabel(parent);
}
