#include "ui/playlistview.h"

#include "core/playerstore.h"

PlaylistView::PlaylistView(PlayerStore& store, QWidget* parent) : QWidget(parent), store_(store) {}
