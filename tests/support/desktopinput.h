#pragma once

#include <QPoint>
#include <QProcess>
#include <QStringList>

#include <optional>

// Input as the X server delivers it, through xdotool: the events reach whichever X window is
// under the pointer (libVLC's picture included), as a user's would, not straight to a widget.
inline bool xdotool(const QStringList& arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

inline bool movePointer(QPoint global)
{
    return xdotool({QStringLiteral("mousemove"), QString::number(global.x()),
                    QString::number(global.y())});
}

// Buttons: 1 left, 2 middle, 4 wheel up, 5 wheel down.
inline bool clickButton(int button, int times = 1)
{
    return xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(times),
                    QStringLiteral("--delay"), QStringLiteral("60"), QString::number(button)});
}

// Keys in xdotool's names ("ctrl+Up", "Escape"), to the window that has the keyboard.
inline bool pressKeys(const QString& keys)
{
    return xdotool({QStringLiteral("key"), keys});
}

// Whether the X server draws a pointer now: the image of the current cursor has a pixel that
// is not fully transparent. Empty when the server cannot tell (no XFixes). In
// desktopinput.cpp, away from Xlib's macros (KeyPress, None) that clash with Qt's names.
std::optional<bool> pointerShown();
