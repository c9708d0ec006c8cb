#include "ui/timetext.h"

#include <cmath>
#include <cstdint>
#include <limits>

QString timeText(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0)
        return QStringLiteral("0:00");
    // 2^63 and above does not fit the whole-seconds counter; no medium gets there, so cap it.
    constexpr double limit = 9223372036854775808.0;
    const std::int64_t s = seconds >= limit ? std::numeric_limits<std::int64_t>::max()
                                            : static_cast<std::int64_t>(seconds);
    if (s < 3600)
        return QString::asprintf("%d:%02d", int(s / 60), int(s % 60));
    return QString::asprintf("%lld:%02d:%02d", static_cast<long long>(s / 3600), int((s / 60) % 60),
                             int(s % 60));
}
