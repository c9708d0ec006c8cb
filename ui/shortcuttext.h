#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

// A shortcut as tooltips name it: the platform's own text for the modifiers and keys
// ("Ctrl+O", "F11"; "⌘O" on macOS), with the arrow keys drawn as arrows ("Ctrl+←") and the
// space bar called "espacio", which read better in Spanish than "Left" or "Space".
QString shortcutText(const QKeySequence& sequence);

// "Name (shortcut)"; just the name when the sequence is empty.
QString toolTipWithShortcut(const QString& name, const QKeySequence& sequence);

// The platform's full-screen shortcuts; F11 where the platform names none (GNOME and plain X11
// desktops give Qt no binding, and F11 is what their applications use).
QList<QKeySequence> fullScreenShortcuts();
// The first of them, the one tooltips name.
QKeySequence fullScreenShortcut();
