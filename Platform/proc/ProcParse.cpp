/*
 * Turns the raw bytes of procfs files into values for the scanner, keeping no state between calls.
 * The parsers of stat and statm are all or nothing, so one bad number rejects the record, while
 * the status parser leaves each missing line empty on its own. Those that look for a line walk the
 * text with a callback that returns false to stop early. Names and paths are copied out of the
 * text, because the scanner reads file after file into one buffer.
 */
#include "Platform/proc/ProcParse.h"

#include "Platform/base/KernelText.h"
#include "Platform/base/Numbers.h"

#include <cstring>

namespace Platform::ProcTable {

using namespace KernelText;

std::optional<Stat> parseStat(QByteArrayView text)
{
    // A process that ended between the listing and the read leaves nothing:
    // the view of an empty read may have no storage at all, which the
    // memory functions must never be handed.
    if (text.isEmpty())
        return std::nullopt;
    // memchr and memrchr: a pass parses hundreds of these lines.
    const auto *at = static_cast<const char *>(std::memchr(text.data(), '(', size_t(text.size())));
    const auto *last = static_cast<const char *>(::memrchr(text.data(), ')', size_t(text.size())));
    const qsizetype open = at ? at - text.data() : -1;
    const qsizetype close = last ? last - text.data() : -1;
    // Also rejects a line whose only ")" comes before the "(". An empty name passes: `close` is
    // then `open + 1` and the slice has length zero.
    if (open < 0 || close < open)
        return std::nullopt;
    Stat stat;
    stat.comm = text.sliced(open + 1, close - open - 1).toByteArray();

    // Fields after the name, counted from the state (field 3 of the line).
    QByteArrayView rest = text.sliced(close + 1);
    // Index i holds field i + 3 of the line, so 20 slots reach just to field 22, the start time,
    // and the fields after it are not split. The entries are views into `text`, not copies.
    QByteArrayView fields[20];
    int count = 0;
    while (count < 20) {
        while (!rest.isEmpty() && (rest.front() == ' ' || rest.front() == '\n'))
            rest = rest.sliced(1);
        if (rest.isEmpty())
            break;
        qsizetype end = 0;
        while (end < rest.size() && rest[end] != ' ' && rest[end] != '\n')
            ++end;
        fields[count++] = rest.first(end);
        rest = rest.sliced(end);
    }
    // Fewer than 20 fields means a cut-off line; the indexes read below rely on this check.
    if (count < 20 || fields[0].size() != 1)
        return std::nullopt;
    // In the line's own numbering these are fields 4, 9, 14, 15, 22, 10, 12 and 20. Indexes 8 and
    // 10, between the fault counters, are the faults of waited-for children and are left out.
    const auto ppid = parseNumber<qint32>(fields[1]);
    const auto flags = parseNumber<quint32>(fields[6]);
    const auto utime = parseNumber<quint64>(fields[11]);
    const auto stime = parseNumber<quint64>(fields[12]);
    const auto start = parseNumber<quint64>(fields[19]);
    const auto minorFaults = parseNumber<quint64>(fields[7]);
    const auto majorFaults = parseNumber<quint64>(fields[9]);
    const auto threads = parseNumber<quint32>(fields[17]);
    // Tests that each number was read, not its value: a parent of 0 or no CPU time yet is valid.
    if (!ppid || !flags || !utime || !stime || !start || !minorFaults || !majorFaults || !threads)
        return std::nullopt;
    stat.threads = *threads;
    stat.faults = *minorFaults + *majorFaults;
    stat.state = fields[0].front();
    stat.ppid = *ppid;
    stat.flags = *flags;
    stat.utime = *utime;
    stat.stime = *stime;
    stat.startTicks = *start;
    return stat;
}

Status parseStatus(QByteArrayView text)
{
    Status status;
    // Once the four lines are found, the rest of the file is not looked at.
    forEachLine(text, [&](QByteArrayView line) {
        // Looked at before each line, so the walk ends on the line after the fourth find. A
        // process without RssAnon or VmSwap, such as a kernel thread, is read to the end.
        if (status.tgid && status.uid && status.rssAnon && status.vmSwap)
            return false;
        const auto e = entry(line);
        if (!e)
            return true;
        if (e->name == "Tgid") {
            status.tgid = parseNumber<qint32>(trimmed(e->value));
        } else if (e->name == "Uid") {
            // real, effective, saved, file-system: the effective one counts.
            status.uid = parseNumber<quint32>(field(e->value, 1));
        } else if (e->name == "RssAnon") {
            // The scanner stores this in the same member as statm's page count times the page
            // size, so both must be in bytes.
            status.rssAnon = size(e->value);
        } else if (e->name == "VmSwap") {
            status.vmSwap = size(e->value);
        }
        return true;
    });
    return status;
}

QString parseCgroup(QByteArrayView text)
{
    QString path;
    forEachLine(text, [&](QByteArrayView line) {
        // Lines of the older hierarchies start with another number and are passed over;
        // "0::/user.slice" gives "/user.slice".
        if (line.startsWith("0::")) {
            path = QString::fromUtf8(line.sliced(3));
            return false;
        }
        return true;
    });
    return path;
}

std::optional<quint64> parseAnonymousPages(QByteArrayView statm)
{
    const auto resident = parseNumber<quint64>(field(statm, 1));
    const auto shared = parseNumber<quint64>(field(statm, 2));
    if (!resident || !shared)
        return std::nullopt;
    // The values are unsigned, so a shared count above the resident one would wrap to a huge
    // number: 500 and 120 give 380 pages, 120 and 500 give 0.
    return *resident > *shared ? *resident - *shared : 0;
}

QString parseExeLink(QByteArray link)
{
    static const QByteArray deleted(" (deleted)");
    if (link.endsWith(deleted))
        link.chop(deleted.size());
    return QString::fromUtf8(link);
}

Core::ArgumentArea parseArguments(QByteArrayView area) { return Core::ArgumentArea::fromKernel(area); }

QHash<QString, QString> parseEnvironmentEncoded(QByteArrayView area, const QList<QByteArray> &keys)
{
    QHash<QString, QString> result;
    if (keys.isEmpty())
        return result;
    while (!area.isEmpty()) {
        const qsizetype nul = area.indexOf('\0');
        const QByteArrayView item = nul < 0 ? area : area.first(nul);
        // An area cut at the reader's cap may end without a NUL: the last item then runs to the
        // end, and the emptied area ends the loop.
        area = nul < 0 ? QByteArrayView() : area.sliced(nul + 1);
        const qsizetype eq = item.indexOf('=');
        // Skips strings without "=" and those with an empty name.
        if (eq <= 0)
            continue;
        const QByteArrayView name = item.first(eq);
        // Only the wanted names are ever turned into text; the rest of the
        // other process's environment is skipped as bytes.
        for (const QByteArray &key : keys) {
            if (name == key) {
                result.insert(QString::fromUtf8(key), QString::fromUtf8(item.sliced(eq + 1)));
                break;
            }
        }
    }
    return result;
}

QHash<QString, QString> parseEnvironment(QByteArrayView area, const QSet<QString> &keys)
{
    QList<QByteArray> bytes;
    bytes.reserve(keys.size());
    for (const QString &key : keys)
        bytes.append(key.toUtf8());
    return parseEnvironmentEncoded(area, bytes);
}

std::optional<qint64> parseBootTime(QByteArrayView stat)
{
    std::optional<qint64> boot;
    forEachLine(stat, [&](QByteArrayView line) {
        if (line.startsWith("btime ")) {
            // The walk stops here even if the number is malformed, and the result is then empty.
            boot = parseNumber<qint64>(trimmed(line.sliced(6)));
            return false;
        }
        return true;
    });
    return boot;
}

std::optional<QByteArray> parseLastPid(QByteArrayView loadavg)
{
    // Without the trim, the line's final newline would become part of the pid text, which the
    // scanner compares between passes and parses as a number.
    const QByteArrayView text = loadavg.trimmed();
    const qsizetype space = text.lastIndexOf(' ');
    if (space < 0 || space + 1 >= text.size())
        return std::nullopt;
    return text.sliced(space + 1).toByteArray();
}

std::optional<bool> parseSwapInUse(QByteArrayView meminfo)
{
    std::optional<quint64> total, free;
    forEachLine(meminfo, [&](QByteArrayView line) {
        if (const auto e = entry(line)) {
            if (e->name == "SwapTotal")
                total = size(e->value);
            else if (e->name == "SwapFree")
                free = size(e->value);
        }
        return !(total && free);
    });
    if (!total || !free)
        return std::nullopt;
    // A machine without swap shows 0 and 0, which counts as not in use.
    return *total > *free;
}

std::optional<qint32> parsePidName(const char *name)
{
    // Turns away names such as "self" by their first character; an empty name fails too, as its
    // NUL is below "1". `name` must not be null.
    if (*name < '1' || *name > '9')
        return std::nullopt;
    return parseNumber<qint32>(QByteArrayView(name));
}

} // namespace Platform::ProcTable
