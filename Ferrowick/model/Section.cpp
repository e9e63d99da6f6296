/*
 * Describes the pages of the main window from one constant table. Lookups by section index
 * straight into it, while the lookup by raw value searches it row by row. The sidebar-style
 * grouping is a separate list that repeats the table's group names and order.
 */
#include "Ferrowick/model/Section.h"

namespace Sections {

namespace {
struct Row {
    Section section;
    const char *raw;
    const char *title;
    const char *symbol;
    const char *subtitle;
    const char *group;
};

// A row's position must equal its section's integer value, since `row` indexes by it; a row moved
// or inserted out of step would give other pages the wrong texts.
const Row kRows[] = {
    {Section::overview, "overview", "Overview", "gauge.with.dots.needle.33percent", "Your computer at a glance",
     "Monitor"},
    {Section::memory, "memory", "Memory", "memorychip", "What's using RAM, and what you can quit", "Monitor"},
    {Section::vitals, "vitals", "Vitals", "waveform.path.ecg", "CPU, GPU, disk, network, battery and thermals",
     "Monitor"},
    {Section::localhost, "localhost", "Localhost", "network", "Every dev server listening on this computer", "Develop"},
    {Section::projects, "projects", "Projects", "folder.badge.gearshape",
     "Detected projects \u2014 start, stop and open them", "Develop"},
    {Section::docker, "docker", "Docker", "shippingbox", "Containers, images and Homebrew services", "Develop"},
    {Section::clean, "clean", "Clean", "sparkles", "Reclaim space from caches, big files and leftovers", "Maintain"},
    {Section::history, "history", "History", "clock.arrow.circlepath", "Memory use over the last 24 hours", "Maintain"},
    {Section::guardTab, "guardTab", "Guard", "shield.lefthalf.filled", "Automatic protection while you work",
     "Maintain"},
};

// There is no range check, so the value must belong to a row of the table.
const Row &row(Section s) { return kRows[int(s)]; }
} // namespace

const QList<Section> &allCases()
{
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static const QList<Section> all = [] {
        QList<Section> list;
        for (const Row &r : kRows)
            list << r.section;
        return list;
    }();
    return all;
}

QString rawValue(Section s) { return QString::fromLatin1(row(s).raw); }

std::optional<Section> fromRawValue(const QString &raw)
{
    // The match is exact and case-sensitive: "guardTab" finds its page, the title "Guard" finds
    // nothing.
    for (const Row &r : kRows) {
        if (raw == QLatin1String(r.raw))
            return r.section;
    }
    return std::nullopt;
}

QString title(Section s) { return QString::fromUtf8(row(s).title); }
QString symbol(Section s) { return QString::fromLatin1(row(s).symbol); }
// Subtitles need UTF-8: the dash in the Projects one takes several bytes, which Latin-1 would show
// as separate characters.
QString subtitle(Section s) { return QString::fromUtf8(row(s).subtitle); }
// Value 0 gives '1' and value 8 gives '9'; a tenth page would get ':', the character after '9'.
QChar shortcut(Section s) { return QChar(u'1' + int(s)); }
QString groupTitle(Section s) { return QString::fromLatin1(row(s).group); }

const QList<Group> &groups()
{
    // Names and members are written out again here, so a page added or moved in the table must be
    // changed here too.
    static const QList<Group> all = {
        {QStringLiteral("Monitor"), {Section::overview, Section::memory, Section::vitals}},
        {QStringLiteral("Develop"), {Section::localhost, Section::projects, Section::docker}},
        {QStringLiteral("Maintain"), {Section::clean, Section::history, Section::guardTab}},
    };
    return all;
}

} // namespace Sections
