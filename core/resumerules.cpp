/*
 * Decides from a position and a length whether playback resumes there, and formats times for
 * display.
 */
#include "core/resumerules.h"

#include <algorithm>

namespace ResumeRules {

std::optional<std::int64_t> resumePositionMs(std::int64_t positionMs, std::int64_t lengthMs)
{
    if (lengthMs < shortestResumableMs || positionMs < openingMs)
        return std::nullopt;
    // The 5 % takes over above 200 s: a two-hour film has an ending of 360,000 ms, so nothing is
    // resumed from 1:54:00 on.
    const std::int64_t ending = std::max(endingMs, lengthMs / 20);
    if (positionMs >= lengthMs - ending)
        return std::nullopt;
    return positionMs;
}

QString clockText(std::int64_t ms)
{
    const std::int64_t s = std::max<std::int64_t>(ms, 0) / 1000;
    if (s < 3600)
        return QString::asprintf("%d:%02d", int(s / 60), int(s % 60));
    return QString::asprintf("%lld:%02d:%02d", static_cast<long long>(s / 3600),
                             int((s / 60) % 60), int(s % 60));
}

} // namespace ResumeRules
