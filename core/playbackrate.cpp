/*
 * Fits a speed to the offered range and steps and writes it for the user, with one tolerance for
 * rounding, stepping and comparing.
 */
#include "core/playbackrate.h"

#include <algorithm>
#include <cmath>

namespace PlaybackRate {

namespace {

constexpr double tolerance = 1e-6;

} // namespace

double clamped(double rate)
{
    return std::round(std::clamp(rate, minimum, maximum) / tolerance) * tolerance;
}

double slower(double rate)
{
    double result = minimum;
    for (double step : steps) {
        // From 1.5000001, 1.5 does not count as below, so the answer is 1.25.
        if (step < rate - tolerance)
            result = step;
    }
    return result;
}

double faster(double rate)
{
    for (double step : steps) {
        if (step > rate + tolerance)
            return step;
    }
    return maximum;
}

bool same(double a, double b)
{
    return std::abs(a - b) < tolerance;
}

QString text(double rate)
{
    QString number = QString::number(rate, 'f', 2);
    while (number.endsWith(QLatin1Char('0')))
        number.chop(1);
    // "1.00" is now "1.", while "1.50" became "1.5".
    if (number.endsWith(QLatin1Char('.')))
        number.chop(1);
    number.replace(QLatin1Char('.'), QLatin1Char(','));
    return number + QStringLiteral("×");
}

} // namespace PlaybackRate
