#pragma once

#include <QString>

// Seconds as clock text: "m:ss" under an hour, "h:mm:ss" from one hour on; "0:00" for
// negative or non-finite values. Fractions are dropped, never rounded.
QString timeText(double seconds);
