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

} // namespace

QWidget* createLoadingIndicator(QWidget* parent)
{
    return new Spinner(parent);
}

QWidget* createDropOutline(QWidget* parent)
{
    return new DropOutline(parent);
}

QWidget* createDropLabel(QWidget* parent)
{
    return new DropLabel(parent);
}
