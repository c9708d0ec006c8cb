#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

// Symbol icons drawn in one flat colour, so that theme icons and the bundled drawings both
// follow the palette (accent, dimmed, white on the accent fill) like the platform's symbols.

// The symbol in `color`; the disabled mode uses `disabledColor`.
QIcon symbolIcon(const QString& symbolName, const QColor& color, const QColor& disabledColor);

// The symbol as a pixmap of `size` device-independent pixels, cached.
QPixmap symbolPixmap(const QString& symbolName, QSize size, qreal devicePixelRatio,
                     const QColor& color);
