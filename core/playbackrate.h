#pragma once

#include <QString>

#include <array>

// Playback speeds: the range the player offers, the steps of the speed commands, and how a
// speed is written for the user ("1,5×").
namespace PlaybackRate {

inline constexpr double normal = 1;
inline constexpr double minimum = 0.25;
// libVLC 3 drops the audio of a stream played faster than 4× or slower than 0.25×.
inline constexpr double maximum = 4;
inline constexpr std::array<double, 10> steps{0.25, 0.5, 0.75, 1, 1.25, 1.5, 1.75, 2, 3, 4};

// Within the range, kept to six decimals (a rate from the bus may come as 1.4999999999).
double clamped(double rate);
// The largest step below `rate`, the smallest above it; the limit itself at the limit.
double slower(double rate);
double faster(double rate);
// The same speed, to the precision a user sees.
bool same(double a, double b);
// "1×", "0,25×", "1,5×": at most two decimals, with the decimal comma.
QString text(double rate);

} // namespace PlaybackRate
