#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// When a file played again starts where it was left. A position is worth keeping only past
// the opening and before the end: the first seconds are not worth a notice, a short clip is
// played again whole, and a film left in its credits has been seen.
namespace ResumeRules {

// Files shorter than this always start from the beginning.
inline constexpr std::int64_t shortestResumableMs = 60'000;
// A place this close to the beginning is the beginning.
inline constexpr std::int64_t openingMs = 10'000;
// A place this close to the end counts as the end (or 5 % of the length, when that is more).
inline constexpr std::int64_t endingMs = 10'000;

// Where a file left at `positionMs` of `lengthMs` starts next time; nothing for the beginning
// (also when either is unknown or nonsense).
std::optional<std::int64_t> resumePositionMs(std::int64_t positionMs, std::int64_t lengthMs);

// A place in a file as the notice names it: "1:40", "1:02:03".
QString clockText(std::int64_t ms);

} // namespace ResumeRules
