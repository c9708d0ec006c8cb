#pragma once

#include <QIcon>
#include <QString>

// An icon by the symbol name the views use ("play.fill", "sidebar.left", …): the desktop's
// icon theme when it has a matching freedesktop icon, else the drawing bundled with the
// program, so the window looks right without any icon theme. Unknown names give a null icon.
QIcon quiveraIcon(const QString& symbolName);

// The application's icon for its windows: the SVG, with the usual window-icon sizes drawn ahead.
QIcon appWindowIcon();

// The resource path of the application's own icon ("AppIcon"), an SVG compiled into the program.
QString appIconResourcePath();
