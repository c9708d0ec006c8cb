#pragma once

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

// What the X server really shows over `widget` (libVLC's picture and native overlays
// included), read back from the screen; `widget->grab()` would only see Qt's own painting.
inline QImage screenImage(const QWidget* widget, QRect area = {})
{
    if (area.isNull())
        area = widget->rect();
    const QPoint origin = widget->mapToGlobal(area.topLeft());
    QScreen* screen = widget->screen();
    return screen->grabWindow(0, origin.x(), origin.y(), area.width(), area.height()).toImage();
}

// Share of pixels that are clearly coloured (not grey, not black): the test pictures are
// colour bars, the idle area is black and white.
inline double colourfulShare(const QImage& image)
{
    if (image.isNull())
        return 0;
    qint64 colourful = 0;
    qint64 total = 0;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3) {
            const QColor c = image.pixelColor(x, y);
            ++total;
            if (c.hsvSaturation() > 120 && c.value() > 80)
                ++colourful;
        }
    }
    return total ? double(colourful) / double(total) : 0;
}

inline bool nearColour(const QColor& a, const QColor& b, int tolerance = 24)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

// Share of pixels close to `colour`.
inline double colourShare(const QImage& image, const QColor& colour)
{
    if (image.isNull())
        return 0;
    qint64 hits = 0;
    qint64 total = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ++total;
            if (nearColour(image.pixelColor(x, y), colour))
                ++hits;
        }
    }
    return total ? double(hits) / double(total) : 0;
}

// Optional images for people to look at: set QUIVERA_SHOTS_DIR to keep them.
inline void keepImage(const QImage& image, const QString& name)
{
    const QByteArray dir = qgetenv("QUIVERA_SHOTS_DIR");
    if (!dir.isEmpty())
        image.save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + ".png");
}

// Optional screenshots for people to look at: set QUIVERA_SHOTS_DIR to keep them.
inline void keepScreenshot(const QString& name)
{
    const QByteArray dir = qgetenv("QUIVERA_SHOTS_DIR");
    if (dir.isEmpty())
        return;
    QScreen* screen = QGuiApplication::primaryScreen();
    screen->grabWindow(0).save(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name + ".png");
}
