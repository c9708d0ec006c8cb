#pragma once

#include "core/playerstore.h"

// The open panel: a file dialog for several files (no folders) with the request's title,
// confirm label, message, file types (none: every file) and folder, window-modal over the main
// window. It only reads the file
// system: no delete, rename or new folder. Returns at once; `chosen` gets the chosen files in
// order when the user confirms, or none when they cancel. While a panel is up, another request
// brings it forward and answers none.
void chooseFilesWithOpenPanel(const OpenPanelRequest& request,
                              std::function<void(const QList<QUrl>&)> chosen);

// Makes the open panel the store's chooser.
void installOpenPanel(PlayerStore& store);
