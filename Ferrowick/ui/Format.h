#pragma once

#include "Core/Date.h"

#include <QString>
#include <QtGlobal>

// How the views write numbers: percentages, byte counts, rates and ages.
// Every page, the tray menu and the palette format through these, so one
// figure reads the same wherever it shows.

// A fraction as a whole percentage: 0.423 gives "42%"; halves go away from
// zero (0.125 gives "13%").
QString percentString(double fraction);

// Bytes over 2^30 with one decimal and the unit "GB": 8 589 934 592 bytes
// give "8.0 GB".
QString gigabyteString(quint64 bytes);

// A byte count in memory style: multiples of 1,024, the unit chosen by size
// ("1.5 GB", "512 bytes").
QString byteString(quint64 bytes);

// A rate in bytes per second, truncated to whole bytes, in KB, MB or GB,
// followed by "/s" ("1.5 MB/s", "0 KB/s"). A reading that is not finite or
// negative counts as 0; one beyond a byte count's range as its largest.
QString rateString(double bytesPerSecond);

// The compact age of a past moment: "42s", "5m", "1h 30m", "1d 1h".
QString ageString(Core::Date date, Core::Date now = Core::Date::now());
