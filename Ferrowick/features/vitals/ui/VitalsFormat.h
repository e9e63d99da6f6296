#pragma once

#include "Core/Date.h"
#include "Core/MemoryStats.h"
#include "Core/VitalsSample.h"
#include "Format/Format.h"

#include <QList>
#include <QString>

// The texts, tones and shares the vitals page shows, as pure functions of
// one reading, so the page only places them.
namespace VitalsFormat {

// Percentages and rates are written as everywhere else in the application.
using ::percentString;
using ::rateString;
// "Charging", "On power adapter", "On battery" or "2h 15m remaining".
QString batteryStatusLine(const Core::BatteryInfo &battery);

// The metric cards, in the order the page shows them.
enum class Card { cpu, memory, gpu, network, disk, battery, thermal };

struct CardText {
    Card card;
    QString title;
    QString symbol;
    QString value;
    QString subtitle;

    friend bool operator==(const CardText &, const CardText &) = default;
};

// Every card's header texts for one reading; the GPU and battery cards only
// when the reading has their values.
QList<CardText> cardTexts(const Core::VitalsSample &sample, const Core::MemoryStats &memory, Core::Date now);

// Colours by role; the page turns them into the palette's colours.
enum class Tone { primary, secondary, blue, orange, red, indigo };

// A core bar: red above 0.85, orange above 0.5, else blue.
Tone coreBarTone(double busy);
// Height of a core bar in an 18-point row; never below 2 points.
double coreBarHeight(double busy);
// Battery health: primary above 79 %, orange at 79 % and below.
Tone healthTone(qint64 healthPercent);
// Share of the volume in use, 0 for an unknown total.
double diskUsedFraction(quint64 free, quint64 total);
// Red when less than a tenth is free, else indigo.
Tone diskBarTone(quint64 free, quint64 total);
// A machine without thermal sensors (no level) says so.
QString thermalText(std::optional<Core::ThermalLevel> level);
Tone thermalTone(std::optional<Core::ThermalLevel> level);

// The battery card's detail rows (label, figure), one per known value.
struct DetailRow {
    QString label;
    QString value;
    Tone tone = Tone::primary;

    friend bool operator==(const DetailRow &, const DetailRow &) = default;
};
QList<DetailRow> batteryDetails(const Core::BatteryInfo &battery);

} // namespace VitalsFormat
