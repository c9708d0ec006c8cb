#pragma once

#include "core/playerstore.h"

// The open panel: a file dialog for several files (no folders) with the request's title,
// confirm label, message, file types (none: every file) and folder, window-modal over the main
// window. It only reads the file
// system: no delete, rename or new folder. Returns at once; `chosen` gets the chosen files in
// order when the user confirms, or none when they cancel. While a panel is up, another request
// brings it forward and answers none. It opens in `folder` when that is a folder (otherwise
// where Qt opens it: the working directory), and hands the folder it was in when the user
// confirmed to `usedFolder`.
void chooseFilesWithOpenPanel(const OpenPanelRequest& request,
                              std::function<void(const QList<QUrl>&)> chosen,
                              const QString& folder = {},
                              std::function<void(const QString&)> usedFolder = {});

// Makes the open panel the store's chooser; it opens in the folder it was last used in.
void installOpenPanel(PlayerStore& store);
