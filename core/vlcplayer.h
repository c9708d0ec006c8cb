#pragma once

#include "core/mediaengine.h"

#include <QStringList>

#include <memory>

namespace engine {

// The libVLC player: one libVLC instance and its single media player, created with `options`
// in order. When libVLC cannot start, the player says why in startupError().
std::unique_ptr<Player> makeVlcPlayer(const QStringList& options);

} // namespace engine
