#pragma once

// The options libVLC is started with: the player's, and the benchmarks' floors' (bench/), so
// that both measure the same engine.
namespace engine {

inline constexpr const char* engineOptions[] = {
    "--ignore-config",
    "--no-play-and-pause",
    "--no-video-title-show",
    "--no-osd",
    "--no-metadata-network-access",
    "--no-snapshot-preview",
};

} // namespace engine
