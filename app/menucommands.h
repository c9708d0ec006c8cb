#pragma once

class Commands;
class QMenuBar;

// The main window's menu bar: Archivo, Reproducción, Velocidad (app/speedmenu.*), Ventana and
// Ayuda, made of the window's commands (ui/commands.h), which hold every text, shortcut and
// enabled state. Archivo also holds "Abrir reciente" (ui/recentmenu.h).
void buildMenuBar(QMenuBar& bar, const Commands& commands);
