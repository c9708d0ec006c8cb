#pragma once

class Commands;
class QMenu;
class QWidget;

// "Abrir reciente": the files played most recently, newest first, each with where it was left
// ("película.mkv — 1:40"; files that are gone shown disabled), then "Empezar desde el
// principio", "Reanudar donde lo dejé" and "Borrar historial". When the memory cannot be kept,
// a disabled line at the top says so (the reason as its tooltip). Choosing a file adds it to
// the playlist and plays it, like a file from the open panel. Filled each time it opens.
QMenu* makeRecentMenu(const Commands& commands, QWidget* parent);
