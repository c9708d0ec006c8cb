#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// An icon by the symbol name the views use ("play.fill", "sidebar.left", …): the desktop's
// icon theme when it has a matching freedesktop icon, else the drawing bundled with the
// program, so the window looks right without any icon theme (hicolor alone is none). The
// theme is looked up when the icon is first drawn. Unknown names give a null icon.
QIcon quiveraIcon(const QString& symbolName);

// The application's icon for its windows, drawn at the sizes the X11 platform hands the window
// manager (16, 32, 64 and 128 pixels).
QIcon appWindowIcon();

// The application's icon drawn to fit `box` × `box` pixels at `ratio` device pixels per pixel;
// null when the program has no icon.
QPixmap appIconPixmap(int box, qreal ratio);

// The resource path of the application's own icon ("AppIcon"), an SVG compiled into the program.
QString appIconResourcePath();
