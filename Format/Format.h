#pragma once

#include "Core/Date.h"

#include <QLocale>
#include <QString>
#include <QtGlobal>

// How the application writes numbers: percentages, byte counts, rates, ages
// and times. Every page, the tray menu, the palette, the notifications and the
// desktop widgets format through these, so one figure reads the same
// wherever it shows. Figures with a fixed number of decimals are rounded as
// C's printf rounds them (the exact binary value, an exact tie to the even
// digit) and always written with a full stop, whatever the locale.

// `value` with `decimals` digits after the full stop, as printf's "%.<decimals>f"
// writes it in the C locale: 0.25 gives "0.2" at one decimal, 2.5 gives "2"
// at none. At most 20 decimals; not-finite values read "nan", "inf" or "-inf".
QString fixedString(double value, int decimals);

// A number written into an identifier or key: the shortest decimal that reads
// back as the same double, never in exponent form (1.7e9 gives "1700000000").
QString plainNumberString(double value);

// A fraction as a whole percentage: 0.423 gives "42%"; halves go away from
// zero (0.125 gives "13%").
QString percentString(double fraction);

// A CPU share already in percent with `decimals` digits: 12.25 gives "12.2%"
// at one decimal.
QString cpuPercentString(double percent, int decimals);

// Bytes over 2^30 with `decimals` digits and the unit "GB": 8 589 934 592
// bytes give "8.0 GB".
QString gigabyteString(quint64 bytes, int decimals = 1);

// A figure already in gigabytes (bytes over 2^30) with `decimals` digits and
// the unit "GB".
QString gigabyteValueString(double gigabytes, int decimals = 1);

// A byte count in memory style: multiples of 1,024, the unit chosen by size
// ("1.5 GB", "512 bytes").
QString byteString(quint64 bytes);

// A rate in bytes per second, truncated to whole bytes, in KB, MB or GB,
// followed by "/s" ("1.5 MB/s", "0 KB/s"). A reading that is not finite or
// negative counts as 0; one beyond a byte count's range as its largest.
QString rateString(double bytesPerSecond);

// The compact age of a past moment: "42s", "5m", "1h 30m", "1d 1h".
QString ageString(Core::Date date, Core::Date now = Core::Date::now());

// The locale's short time form without seconds ("14:05", "2:05 PM"): a
// chart reads hours and minutes.
QString shortTimeFormat(const QLocale &locale = QLocale());

// The local time of day of `date` in `shortTimeFormat`.
QString shortTimeString(Core::Date date, const QLocale &locale = QLocale());

// The local day of `date` with the month's short name, month first where the
// locale writes its dates month first ("Mar 5, 2024", "5 Mar 2024").
QString dayString(Core::Date date, const QLocale &locale = QLocale());
