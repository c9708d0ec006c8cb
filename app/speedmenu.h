#pragma once

class QMenuBar;
class SpeedCommands;

// The "Velocidad" menu: slower, faster, normal speed, then the speeds to choose from. Its own
// top-level menu, right after "Reproducción": a speed changes picture and sound alike.
void addSpeedMenu(QMenuBar& bar, const SpeedCommands& speed);
