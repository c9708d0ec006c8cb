#pragma once

#include "core/playerstore.h"

// The open panel: a modal file dialog for several files (no folders, no filter) with the
// request's title, confirm label and message. Answers the chosen files in order, or nothing.
QList<QUrl> chooseFilesWithOpenPanel(const OpenPanelRequest& request);

// Makes the open panel the store's chooser.
void installOpenPanel(PlayerStore& store);
