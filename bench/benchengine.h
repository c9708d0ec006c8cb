// What the floor programs share: libVLC with the player's engine options, and a player that
// leaves keys and mouse to its window, as the player's does.
#pragma once

#include <vlc/vlc.h>

#include "core/engineoptions.h"

// The player's own engine options.
inline const auto& benchEngineOptions = engine::engineOptions;

inline libvlc_instance_t* newBenchInstance()
{
    return libvlc_new(sizeof benchEngineOptions / sizeof *benchEngineOptions, benchEngineOptions);
}

inline libvlc_media_player_t* newBenchPlayer(libvlc_instance_t* instance)
{
    libvlc_media_player_t* player = libvlc_media_player_new(instance);
    libvlc_video_set_key_input(player, false);
    libvlc_video_set_mouse_input(player, false);
    return player;
}
