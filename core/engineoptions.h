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
    // Subtitle files that are not Unicode are read as Windows-1252, whatever the desktop's
    // language. libVLC tries UTF-8 (and reads UTF-16 with a byte-order mark) first either way;
    // its own fallback is the code page its translation names for the desktop's language
    // (CP1250 in Polish, CP1251 in Russian, CP932 in Japanese once vlc-l10n is installed),
    // which turns a Spanish "señor" into "seńor".
    "--subsdec-encoding=Windows-1252",
};

} // namespace engine
