// Runs one of the cleaner's scans over a root and prints what it found as
// JSON, so the scans can be compared with other tools on the same tree. A
// developer tool, not a feature: it only reads, never moves anything.
//
//   ferrowick-scan large|downloads|duplicates|leftovers|startup|caches|storage [root]
//                  [--min BYTES] [--limit N] [--days N]

#include "Ferrowick/engine/Workspace.h"
#include "Ferrowick/features/clean/CacheScan.h"
#include "Ferrowick/features/clean/FileScanner.h"
#include "Ferrowick/features/clean/ScanStore.h"
#include "Ferrowick/features/clean/StorageStore.h"
#include "Platform/proc/ProcTable.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <optional>

namespace {

// The defaults quoted in this text are typed by hand, apart from the values run() uses
// (ScanStore's constants and 90 days), so a changed default has to be changed in both places.
const char *const kUsage =
    "usage: ferrowick-scan large|downloads|duplicates|leftovers|startup|caches|storage [root]\n"
    "                      [--min BYTES] [--limit N] [--days N]\n"
    "  large       files of at least --min bytes (default 104857600) below root (default: home), largest first,\n"
    "              at most --limit (default 300)\n"
    "  downloads   items of the download folder (or root) older than --days (default 90)\n"
    "  duplicates  sets of identical files of at least --min bytes (default 1048576) below root\n"
    "  leftovers   data of applications that are no longer installed\n"
    "  startup     autostart entries and service units, with those running now\n"
    "  caches      the developer and browser caches, measured\n"
    "  storage     the entries of root (default: home) with the space each occupies\n";

// An option left out stays unset instead of zero, so run() can tell "--min 0" from no --min and
// fill in the default of the scan at hand.
struct Arguments {
    QString kind;
    std::optional<QString> root;
    std::optional<quint64> minimum;
    std::optional<qint64> limit;
    std::optional<int> days;
};

// Reads the words after the program name; on nullopt, *error holds the reason for main to print.
// Options are accepted with every kind of scan, and run() ignores those the chosen scan has no use
// for.
std::optional<Arguments> parse(const QStringList &args, QString *error)
{
    Arguments a;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString &arg = args[i];
        // Steps i onto the option's value, so the loop's own ++i then passes it: for "--limit 5",
        // i goes from the option to 5 here and to the next word after that. At the end of the list
        // ok stays false, which gives the same error as a value that is no number.
        auto number = [&](qint64 *out) {
            bool ok = false;
            if (i + 1 < args.size())
                *out = args[++i].toLongLong(&ok);
            if (!ok || *out < 0)
                *error = arg + QStringLiteral(" needs a number of zero or more");
            return ok && *out >= 0;
        };
        qint64 n = 0;
        if (arg == u"--min") {
            if (!number(&n))
                return std::nullopt;
            a.minimum = quint64(n);
        } else if (arg == u"--limit") {
            if (!number(&n))
                return std::nullopt;
            a.limit = n;
        } else if (arg == u"--days") {
            // The upper bound keeps the cast to int below from losing digits. Either failure ends
            // with the message here, which replaces the one number() may have set.
            if (!number(&n) || n > 100000) {
                *error = QStringLiteral("--days needs a number from 0 to 100000");
                return std::nullopt;
            }
            a.days = int(n);
        } else if (arg.startsWith(u"--")) {
            *error = QStringLiteral("unknown option ") + arg;
            return std::nullopt;
        } else if (a.kind.isEmpty()) {
            a.kind = arg;
        } else if (!a.root) {
            a.root = arg;
        } else {
            *error = QStringLiteral("too many arguments");
            return std::nullopt;
        }
    }
    static const QStringList kinds{"large", "downloads", "duplicates", "leftovers", "startup", "caches", "storage"};
    if (!kinds.contains(a.kind)) {
        *error = a.kind.isEmpty() ? QStringLiteral("which scan?") : QStringLiteral("unknown scan ") + a.kind;
        return std::nullopt;
    }
    return a;
}

// fileJson() and DuplicatesJson both take their dates from here, so "modified" has the same scale
// in either layout.
double stored(Core::Date d) { return d.timeIntervalSinceReferenceDate(); }

QJsonObject fileJson(const Core::FileEntry &f)
{
    // QJsonValue has a qint64 constructor but none for unsigned 64-bit numbers, hence the casts on
    // sizes here and below.
    return {{"path", f.path}, {"size", qint64(f.size)}, {"modified", stored(f.modified)}};
}

QJsonArray filesJson(const QList<Core::FileEntry> &files)
{
    QJsonArray out;
    for (const auto &f : files)
        out << fileJson(f);
    return out;
}

// The duplicates' JSON written as it goes, in the layout (sorted keys, four
// spaces a level) and with the escapes and numbers QJsonDocument writes: a
// home can hold tens of thousands of copies, and building the document for
// them first costs more than finding them.
class DuplicatesJson {
public:
    explicit DuplicatesJson(std::FILE *file) : file_(file) { out_.reserve(kBuffer + 4096); }

    // False when the output could not be written.
    bool write(const QString &root, const QList<Core::DuplicateSet> &sets)
    {
        out_ += "{\n    \"root\": ";
        string(root);
        out_ += ",\n    \"scan\": \"duplicates\",\n    \"sets\": [";
        for (qsizetype s = 0; s < sets.size(); ++s) {
            const auto &set = sets[s];
            out_ += s ? ",\n        {\n            \"files\": [" : "\n        {\n            \"files\": [";
            for (qsizetype i = 0; i < set.files.size(); ++i) {
                const auto &f = set.files[i];
                out_ += i ? ",\n                {\n                    \"modified\": "
                          : "\n                {\n                    \"modified\": ";
                out_ += QByteArray::number(stored(f.modified), 'g', QLocale::FloatingPointShortest);
                out_ += ",\n                    \"path\": ";
                string(f.path);
                out_ += ",\n                    \"size\": ";
                out_ += QByteArray::number(qint64(f.size));
                out_ += "\n                }";
                // Tested per file and not per set, so one set with very many copies still leaves
                // memory use at about kBuffer plus an entry.
                if (out_.size() >= kBuffer)
                    flush();
            }
            out_ += "\n            ]";
            out_ += ",\n            \"hash\": ";
            string(set.hash);
            out_ += ",\n            \"size\": " + QByteArray::number(qint64(set.size()));
            out_ += ",\n            \"wasted\": " + QByteArray::number(qint64(set.wasted()));
            out_ += "\n        }";
        }
        out_ += "\n    ]\n}\n";
        flush();
        return ok_;
    }

private:
    static constexpr qsizetype kBuffer = 65536;

    void flush()
    {
        // ok_ is tested first, so after one short write nothing more is sent to the file and
        // write() returns false.
        ok_ = ok_ && std::fwrite(out_.constData(), 1, size_t(out_.size()), file_) == size_t(out_.size());
        // Emptied even after a failure, so the rest of the walk does not pile up in memory;
        // resize(0) keeps the allocation for the next round, where clear() would give it back.
        out_.resize(0);
    }

    void string(const QString &s)
    {
        static const char digits[] = "0123456789abcdef";
        // In UTF-8 all bytes of a character outside ASCII are 0x80 or higher, so the byte tests
        // below cannot mistake part of one for a quote, a backslash or a control character.
        const QByteArray utf8 = s.toUtf8();
        out_ += '"';
        qsizetype plain = 0; // start of the run of bytes that need no escape
        for (qsizetype i = 0; i < utf8.size(); ++i) {
            const auto c = static_cast<unsigned char>(utf8[i]);
            if (c >= 0x20 && c != '"' && c != '\\')
                continue;
            // Copies the run before this byte in one piece. For a"b the quote is at i = 1 with
            // plain = 0: one byte, a, is copied, plain becomes 2, the escape follows, and the
            // append after the loop adds b.
            out_.append(utf8.constData() + plain, i - plain);
            plain = i + 1;
            switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '\b': out_ += "\\b"; break;
            case '\f': out_ += "\\f"; break;
            case '\n': out_ += "\\n"; break;
            case '\r': out_ += "\\r"; break;
            case '\t': out_ += "\\t"; break;
            default:
                out_ += "\\u00";
                out_ += digits[c >> 4];
                out_ += digits[c & 0xf];
            }
        }
        out_.append(utf8.constData() + plain, utf8.size() - plain);
        out_ += '"';
    }

    std::FILE *file_;
    QByteArray out_;
    bool ok_ = true;
};

// The running applications, so that their data is not taken for leftovers.
FileScanner::Places placesWithRunningApps()
{
    FileScanner::Places places = FileScanner::Places::fromEnvironment();
    static Workspace ws(Platform::DesktopApps::Index::installed());
    ws.update(Platform::ProcTable::read(), ::getuid(), std::nullopt);
    for (const auto &app : ws.runningApplications())
        places.running << FileScanner::Places::RunningApp{app.bundleID.value_or(QString()),
                                                          app.bundlePath.value_or(QString())};
    return places;
}

QJsonObject storageJson(const QString &root)
{
    StorageStore store(root, &Trash::allocatedSize);
    store.load(root);
    // loading() is tested before waiting: if the load had already ended, loadingChanged would not
    // come again and exec() would never return.
    if (store.loading()) {
        QEventLoop loop;
        QObject::connect(&store, &StorageStore::loadingChanged, &loop, [&] {
            if (!store.loading())
                loop.quit();
        });
        loop.exec();
    }
    QJsonArray items;
    quint64 total = 0;
    for (const StorageItem &i : store.items()) {
        // An item without a size counts as 0 in its entry and in the total, so the output does not
        // tell it from an empty one.
        items << QJsonObject{{"path", i.path}, {"isDirectory", i.isDirectory}, {"size", qint64(i.size.value_or(0))}};
        total += i.size.value_or(0);
    }
    return {{"items", items}, {"total", qint64(total)}};
}

// Runs the scan and writes what it found to `file`; false when it could not
// be written.
bool run(const Arguments &a, std::FILE *file)
{
    FileScanner::Places places = FileScanner::Places::fromEnvironment();
    const QString root = a.root.value_or(places.home());
    if (a.kind == u"duplicates") {
        const auto sets =
            FileScanner::duplicates(root, a.minimum.value_or(ScanStore::duplicateMinimum), {}, places.walkExclusions());
        return DuplicatesJson(file).write(root, sets);
    }
    QJsonObject out{{"scan", a.kind}};
    if (a.kind == u"large") {
        const auto files = FileScanner::largeFiles(root, a.minimum.value_or(ScanStore::largeFileMinimum),
                                                   qsizetype(a.limit.value_or(ScanStore::largeFileLimit)), {},
                                                   places.walkExclusions());
        out.insert("root", root);
        out.insert("files", filesJson(files));
    } else if (a.kind == u"downloads") {
        // Tests a.root and not root, which has already fallen back to home: using that would list
        // old files of the home folder when no root was given.
        if (a.root)
            places.downloads = *a.root;
        out.insert("root", places.downloads);
        out.insert("files", filesJson(FileScanner::oldDownloads(a.days.value_or(90), places, Core::Date::now())));
    } else if (a.kind == u"leftovers") {
        QJsonArray list;
        for (const auto &l : FileScanner::leftovers(placesWithRunningApps()))
            list << QJsonObject{{"path", l.path}, {"guessedBundleID", l.guessedBundleID}, {"size", qint64(l.size)}};
        out.insert("leftovers", list);
    } else if (a.kind == u"startup") {
        const auto scan = FileScanner::startupItems(places);
        QJsonArray list;
        for (const auto &i : scan.items) {
            // An item without a program keeps the key with a JSON null, so each object has the
            // same keys. "running" goes by label alone, so items sharing a label get the same
            // answer.
            list << QJsonObject{{"path", i.path},
                                {"label", i.label},
                                {"program", i.program ? QJsonValue(*i.program) : QJsonValue()},
                                {"runAtLoad", i.runAtLoad},
                                {"keepAlive", i.keepAlive},
                                {"disabled", i.disabled},
                                {"scope", Core::rawValue(i.scope)},
                                {"running", scan.loadedLabels.contains(i.label)}};
        }
        out.insert("items", list);
    } else if (a.kind == u"caches") {
        QJsonArray list;
        for (const auto &l : CacheScan::offeredLocations()) {
            const auto m = CacheScan::measure(l, places);
            // Locations are listed whatever measure() reports, so a reader of the output has to
            // look at "exists" and "accessDenied" before reading anything into a size of 0.
            list << QJsonObject{{"id", l.id},
                                {"name", l.name},
                                {"size", qint64(m.size)},
                                {"items", QJsonArray::fromStringList(m.items)},
                                {"exists", m.exists},
                                {"accessDenied", m.accessDenied}};
        }
        out.insert("caches", list);
    } else {
        out.insert("root", root);
        const QJsonObject s = storageJson(root);
        for (auto it = s.begin(); it != s.end(); ++it)
            out.insert(it.key(), it.value());
    }
    // QJsonObject keeps its keys sorted, so the order of the inserts above does not show in the
    // output.
    const QByteArray json = QJsonDocument(out).toJson(QJsonDocument::Indented);
    return std::fwrite(json.constData(), 1, size_t(json.size()), file) == size_t(json.size());
}

} // namespace

int main(int argc, char **argv)
{
    // With the signal ignored, a reader that closes the pipe early makes the write fail, and the
    // program ends with status 1 instead of being killed.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = QCoreApplication::arguments();
    if (args.contains(QStringLiteral("--help")) || args.contains(QStringLiteral("-h"))) {
        QTextStream(stdout) << kUsage;
        return 0;
    }
    QString error;
    const auto parsed = parse(args, &error);
    if (!parsed) {
        err << "ferrowick-scan: " << error << "\n" << kUsage;
        return 2;
    }
    // fwrite may only have filled stdio's buffer; a full disk can show up first at fflush, so both
    // have to succeed for status 0.
    return run(*parsed, stdout) && std::fflush(stdout) == 0 ? 0 : 1;
}
