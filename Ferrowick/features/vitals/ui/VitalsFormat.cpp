/*
 * Turns one reading into the words, tones and bar sizes of the vitals page. The functions keep no
 * state and take the current time as an argument. cardTexts writes the card headers and calls
 * batteryStatusLine for the battery's; the others serve what is drawn below a header. A missing
 * figure becomes a dash, drops its card or row, or gets a sentence of its own.
 */
#include "Ferrowick/features/vitals/ui/VitalsFormat.h"

#include "Core/PressureLevel.h"
#include "Ferrowick/ui/Theme.h"
#include "Format/Format.h"

#include <algorithm>
#include <cmath>

namespace VitalsFormat {

namespace {

const QString dot = QStringLiteral(" \u00b7 ");
// What a card shows for a figure that was not measured.
const QString dash = QStringLiteral("\u2014");

} // namespace

// The order decides: charging wins over being on AC, and the time left is looked at only when
// neither holds. 65 minutes give "1h 5m remaining", the minutes without a leading zero.
QString batteryStatusLine(const Core::BatteryInfo &battery)
{
    if (battery.charging)
        return QStringLiteral("Charging");
    if (battery.onAC)
        return QStringLiteral("On power adapter");
    if (!battery.minutesRemaining)
        return QStringLiteral("On battery");
    const qint64 m = *battery.minutesRemaining;
    return QStringLiteral("%1h %2m remaining").arg(m / 60).arg(m % 60);
}

QList<CardText> cardTexts(const Core::VitalsSample &s, const Core::MemoryStats &memory, Core::Date now)
{
    QList<CardText> cards;
    cards.append({Card::cpu, QStringLiteral("CPU"), QStringLiteral("cpu"), s.cpu ? percentString(*s.cpu) : dash,
                  QStringLiteral("Load ") + fixedString(s.loadAverage, 2) + dot + QString::number(s.perCore.size()) +
                      QStringLiteral(" cores")});
    // Without the check a zero total would divide 0 by 0 and hand NaN to percentString.
    const double used = memory.total == 0 ? 0.0 : double(memory.used) / double(memory.total);
    cards.append({Card::memory, QStringLiteral("Memory"), QStringLiteral("memorychip"), percentString(used),
                  gigabyteString(memory.used) + QStringLiteral(" of ") + gigabyteString(memory.total) +
                      QStringLiteral(" \u00b7 pressure ") + Core::label(memory.pressure).toLower()});
    // An unmeasured GPU drops the whole card, while an unmeasured CPU keeps its card and shows a
    // dash.
    if (s.gpu)
        cards.append({Card::gpu, QStringLiteral("GPU"), QStringLiteral("square.stack.3d.up"), percentString(*s.gpu),
                      QStringLiteral("Device utilization")});
    cards.append({Card::network, QStringLiteral("Network"), QStringLiteral("arrow.up.arrow.down"),
                  QStringLiteral("\u2193 ") + rateString(s.netInPerSec),
                  QStringLiteral("\u2191 ") + rateString(s.netOutPerSec)});
    cards.append({Card::disk, QStringLiteral("Disk"), QStringLiteral("internaldrive"),
                  byteString(s.diskFree) + QStringLiteral(" free"),
                  QStringLiteral("R ") + rateString(s.diskReadPerSec) + dot + QStringLiteral("W ") +
                      rateString(s.diskWritePerSec)});
    if (s.battery)
        cards.append({Card::battery, QStringLiteral("Battery"),
                      s.battery->charging ? QStringLiteral("battery.100.bolt") : QStringLiteral("battery.75"),
                      QString::number(s.battery->percent) + u'%', batteryStatusLine(*s.battery)});
    // The uptime is turned into a start moment, now minus uptime, because ageString takes two
    // dates.
    cards.append({Card::thermal, QStringLiteral("Thermal"), QStringLiteral("thermometer.medium"),
                  s.thermal ? Core::label(*s.thermal) : dash,
                  QStringLiteral("Up ") + ageString(now.addingTimeInterval(-s.uptime), now)});
    return cards;
}

Tone coreBarTone(double busy)
{
    // The higher limit is tested first. Both are exclusive: exactly 0.85 is orange and exactly 0.5
    // is blue.
    if (busy > 0.85)
        return Tone::red;
    if (busy > 0.5)
        return Tone::orange;
    return Tone::blue;
}

// A load of 0.5 gives 9 points; 0.05 would give 0.9 and is raised to 2, so an idle core still
// shows.
double coreBarHeight(double busy) { return std::max(busy * 18.0, 2.0); }

Tone healthTone(qint64 healthPercent) { return healthPercent > 79 ? Tone::primary : Tone::orange; }

double diskUsedFraction(quint64 free, quint64 total) { return total == 0 ? 0.0 : 1.0 - double(free) / double(total); }

Tone diskBarTone(quint64 free, quint64 total)
{
    // The total is raised to at least 1 to keep the division defined. 50 free of 1000 is 0.05 and
    // red; 100 of 1000 is exactly a tenth and stays indigo.
    return double(free) / double(std::max<quint64>(total, 1)) < 0.1 ? Tone::red : Tone::indigo;
}

QString thermalText(std::optional<Core::ThermalLevel> level)
{
    if (!level)
        return QStringLiteral("No thermal sensors found on this computer.");
    switch (*level) {
    case Core::ThermalLevel::nominal: return QStringLiteral("Running cool.");
    case Core::ThermalLevel::fair: return QStringLiteral("Warming up. No throttling yet.");
    // Both upper levels leave the switch and share the throttling text below it.
    case Core::ThermalLevel::serious:
    case Core::ThermalLevel::critical: break;
    }
    return QStringLiteral("The system is throttling to manage heat. Quitting heavy apps helps.");
}

Tone thermalTone(std::optional<Core::ThermalLevel> level)
{
    // No level counts as calm here, so the text about missing sensors is not coloured as a
    // warning.
    return !level || level == Core::ThermalLevel::nominal || level == Core::ThermalLevel::fair ? Tone::secondary
                                                                                               : Tone::orange;
}

QList<DetailRow> batteryDetails(const Core::BatteryInfo &battery)
{
    // Each figure is optional and adds its row only when known; with none known the list comes
    // back empty.
    QList<DetailRow> rows;
    if (battery.healthPercent)
        rows.append({QStringLiteral("Health"), QString::number(*battery.healthPercent) + u'%',
                     healthTone(*battery.healthPercent)});
    if (battery.cycleCount)
        rows.append({QStringLiteral("Cycles"), QString::number(*battery.cycleCount)});
    if (battery.temperatureC)
        rows.append(
            {QStringLiteral("Temperature"), fixedString(*battery.temperatureC, 1) + QStringLiteral(" \u00b0C")});
    return rows;
}

} // namespace VitalsFormat
