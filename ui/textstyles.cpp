/*
 * Scales whichever size the application font carries: pointSizeF() is -1 when the size was set in
 * pixels.
 */
#include "ui/textstyles.h"

#include <QApplication>

QFont scaledFont(qreal factor, QFont::Weight weight)
{
    QFont font = QApplication::font();
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else
        font.setPixelSize(qRound(font.pixelSize() * factor));
    font.setWeight(weight);
    return font;
}
