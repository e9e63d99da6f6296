/*
 * Tests the stored memory history: how app keys are unified, when the file is written, what
 * loading accepts and how the data folder is protected. Fixture gives a test its own home folder,
 * a clock it can set and a store on the history file; samples go in through append and are read
 * back through samples, series or the file itself. Store calls return futures, so a test waits for
 * one before it looks at the file. The installed-app index and the key cache outlive a single
 * test, which is why bundle paths are unique and the entries are installed together.
 */
#include "Ferrowick/features/history/HistoryStore.h"
#include "Ferrowick/model/HistoryKey.h"

#include "Platform/files/Paths.h"
#include "common/Table.h"
#include "common/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using Core::Date;
using Core::HistorySample;

namespace {

// The fixture's clock starts here and samples are dated relative to it, because loading drops what
// is a day old by that clock.
constexpr double start = 1'700'000'000;

// The third field is always 1 here; RoundTripsThroughTheFile builds a sample by hand to store
// another value.
HistorySample sample(double t, quint64 used, QHash<QString, quint64> apps = {})
{
    return HistorySample{Date{t}, used, 1, apps};
}

// A file that cannot be opened reads as empty, so a missing file and an empty one look the same to
// the caller.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function returning void, and a failure leaves only this helper: the calling
// test goes on.
void writeAll(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Builds the text through the ring's own toJson, so it has the form the store reads. The capacity
// is written to the file too, which lets a test store one that differs from the store's own.
QByteArray historyJson(const QList<HistorySample> &samples, qint64 capacity = 2880)
{
    Core::RingBuffer<HistorySample> ring(capacity);
    ring.appendContentsOf(samples);
    return QJsonDocument(ring.toJson()).toJson(QJsonDocument::Compact);
}

// The samples stored in the file, oldest first; nothing when it does not decode.
std::optional<QList<HistorySample>> fileSamples(const QString &path)
{
    // Text that is not JSON gives a null document and then an empty object, which fromJson
    // refuses, so damaged files end as nullopt instead of an empty list.
    const auto ring = Core::RingBuffer<HistorySample>::fromJson(QJsonDocument::fromJson(readAll(path)).object());
    return ring ? std::optional(ring->elements()) : std::nullopt;
}

// A unique folder name ending in ".app": historyKey's cache lives as long as
// the process, so every test uses bundle paths of its own.
QString bundlePath() { return "/opt/ferrowick-test-" + QUuid::createUuid().toString(QUuid::Id128) + "/Tool.app"; }

// Installs a desktop entry whose program lies in `root`.
void installEntry(const TempHome &home, const QString &id, const QString &root)
{
    QDir().mkpath(home.dataHome() + "/applications");
    // The folder of the Exec program is what ties a bundle path to the entry's id, so `root` must
    // be the very path that is looked up later.
    writeAll(home.dataHome() + "/applications/" + id + ".desktop",
             ("[Desktop Entry]\nType=Application\nName=Tool\nExec=" + root + "/tool %U\n").toUtf8());
}

// The installed-app index is read once per process, in the home of the first
// test that looks a bundle up: each test that looks one up installs every
// entry of this file, whichever of them comes first.
struct Bundles {
    QString tool = bundlePath();
    QString merge = bundlePath();
};
const Bundles &bundles()
{
    // Static, so that the paths stay the same for the whole process, like the index that is built
    // from them.
    static const Bundles b;
    return b;
}
void installEntries(const TempHome &home)
{
    installEntry(home, "org.example.Tool", bundles().tool);
    installEntry(home, "org.example.Merge", bundles().merge);
}

// The order of the members matters. `home` comes first because the file path is taken from the
// environment, and `url` and `now` must exist before make() uses them. The store is destroyed
// first, while the clock it reads is still there.
struct Fixture {
    TempHome home;
    Date now{start};
    QString url = historyFileURL();
    std::unique_ptr<HistoryStore> store = make();

    std::unique_ptr<HistoryStore> make()
    {
        // The clock reads `now` through `this`, so assigning f.now moves the store's time at once.
        // A fixture must therefore stay where it was built.
        return std::make_unique<HistoryStore>(url, [this] { return now; });
    }
    QList<HistorySample> all() { return store->samples(Date{0}).result(); }
};

} // namespace

TEST(HistoryKey, BundlePathsBecomeTheirIdentifier)
{
    TempHome home;
    const QString known = bundles().tool;
    installEntries(home);
    const QString unknown = bundlePath();
    // The same path with its last four characters replaced by .APP comes back unchanged, so the
    // lookup is case-sensitive.
    const QString capitals = known.chopped(4) + ".APP";
    struct Row {
        QString key;
        QString expected;
    };
    TestTable::forEach<Row>({{"org.example.Tool", "org.example.Tool"},
                             {"/usr/bin/node", "/usr/bin/node"},
                             {known, "org.example.Tool"},
                             {unknown, unknown},
                             {capitals, capitals}},
                            [](const Row &row) { EXPECT_EQ(historyKey(row.key), row.expected); });
    // Cached: the answer stays once the entry is gone.
    QFile::remove(home.dataHome() + "/applications/org.example.Tool.desktop");
    EXPECT_EQ(historyKey(known), "org.example.Tool");
}

TEST(HistoryStore, FileIsInThePrivateDataFolder)
{
    TempHome home;
    const QString url = historyFileURL();
    EXPECT_EQ(url, Platform::Paths::fromEnvironment().appSupport() + "/history.json");
    struct stat st {};
    // Checked after historyFileURL has run: by the time it returns, the folder must exist with
    // mode 0700.
    ASSERT_EQ(::stat(QFile::encodeName(Platform::Paths::fromEnvironment().appSupport()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(HistoryStore, TheDataFolderIsMadePrivateOrRefused)
{
    struct Row {
        const char *name;
        mode_t mode;
        uid_t owner;
        bool refused;
    };
    // A folder that others can only read is tightened to 0700 and used. One that others can write
    // to, or that belongs to someone else, is refused. Giving the folder to uid 65534 takes root
    // rights; without them chown fails and the ASSERT ends that row.
    TestTable::forEach<Row>(
        {
            {"left readable by an older version", 0755, ::geteuid(), false},
            {"open to everyone", 0777, ::geteuid(), true},
            {"another user's", 0700, 65534, true},
        },
        [](const Row &row) {
            TempHome home;
            const QString folder = Platform::Paths::fromEnvironment().appSupport();
            const QByteArray native = QFile::encodeName(folder);
            ASSERT_TRUE(QDir().mkpath(folder));
            ASSERT_EQ(::chmod(native.constData(), row.mode), 0);
            ASSERT_EQ(::chown(native.constData(), row.owner, row.owner), 0);
            const QString url = historyFileURL();
            struct stat st {};
            ASSERT_EQ(::stat(native.constData(), &st), 0);
            if (row.refused) {
                // An empty path is the sign of refusal, and the folder's mode is left as it was.
                EXPECT_EQ(url, QString());
                EXPECT_EQ(st.st_mode & 0777, row.mode); // the user's to mend, not ours
                // A store without a file keeps its history in memory only.
                HistoryStore store(url, [] { return Date{start}; });
                store.append(sample(start, 9)).waitForFinished();
                EXPECT_EQ(store.samples(Date{0}).result().size(), 1);
                // Hidden files are listed as well, so a temporary or dot file would also be
                // noticed.
                EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
            } else {
                EXPECT_EQ(url, folder + "/history.json");
                EXPECT_EQ(st.st_mode & 0777, 0700u);
            }
            // Hands the folder back while `home` still exists; TempHome is destroyed at the end of
            // this lambda.
            ASSERT_EQ(::chown(native.constData(), ::geteuid(), ::getegid()), 0);
        });
}

TEST(HistoryStore, SamplesOfOneAppAreMergedUnderItsHistoryKey)
{
    Fixture f;
    const QString path = bundles().merge;
    installEntries(f.home);
    f.store->append(sample(start, 10, {{path, 100}, {"org.example.Merge", 20}, {"/usr/bin/node", 5}}))
        .waitForFinished();
    const auto stored = f.all();
    ASSERT_EQ(stored.size(), 1);
    // The bundle path and its identifier name the same app, so their bytes are added: 100 + 20 =
    // 120. The plain program path keeps its own entry.
    EXPECT_EQ(stored[0].apps, (QHash<QString, quint64>{{"org.example.Merge", 120}, {"/usr/bin/node", 5}}));
    EXPECT_EQ(f.store->key(path).result(), "org.example.Merge");
}

// Each sample names one app never seen before, as builds and scripts do:
// the key strings shared by the samples follow what the store holds, so
// the key of an app whose samples were all pushed out is made anew, while
// one still named by a sample stays shared.
TEST(HistoryStore, KeysOfSamplesPushedOutAreLetGo)
{
    Fixture f;
    // Holding `gone` keeps the old string's data alive. A key made anew cannot land in the same
    // memory, so isSharedWith at the end gives a reliable answer.
    const QString gone = f.store->key("/tmp/build/first").result();
    f.store->append(sample(start, 1, {{"/tmp/build/first", 1}}));
    // More than twice the larger of the two limits, so the first sample has long left the ring
    // when the loop ends.
    const qsizetype appends = 2 * std::max(HistoryStore::capacity, 2 * HistoryStore::keysFloor) + 2;
    // Starts at 1 because sample 0 was appended above. These appends are not waited for; the reads
    // below rely on the store handling its calls in the order they were made.
    for (qsizetype i = 1; i < appends; ++i)
        f.store->append(
            sample(start + double(i), 1, {{QString("/tmp/build/test-%1").arg(i), 1}, {"/usr/bin/node", 1}}));
    const QString kept = f.store->key("/usr/bin/node").result();
    const HistorySample newest = f.all().last();
    // isSharedWith compares the string data itself, not the text: an equal copy would fail here.
    EXPECT_TRUE(newest.apps.constFind("/usr/bin/node").key().isSharedWith(kept));
    EXPECT_FALSE(f.store->key("/tmp/build/first").result().isSharedWith(gone));
}

TEST(HistoryStore, FirstAppendSavesThenAtMostEveryFiveMinutes)
{
    Fixture f;
    EXPECT_FALSE(QFile::exists(f.url)); // no file: empty history, created by the first append
    f.store->load().waitForFinished();
    EXPECT_TRUE(f.all().isEmpty());

    f.store->append(sample(start, 1)).waitForFinished();
    // The first save happens at `start`. Appends at 200 and 300 s stay in memory, and the one at
    // 301 s writes all four samples together.
    EXPECT_EQ(fileSamples(f.url)->size(), 1);
    f.now = Date{start + 200};
    f.store->append(sample(start + 200, 2)).waitForFinished();
    EXPECT_EQ(fileSamples(f.url)->size(), 1);
    f.now = Date{start + 300};
    f.store->append(sample(start + 300, 3)).waitForFinished();
    EXPECT_EQ(fileSamples(f.url)->size(), 1); // more than 300 s, not exactly
    f.now = Date{start + 301};
    f.store->append(sample(start + 301, 4)).waitForFinished();
    EXPECT_EQ(fileSamples(f.url)->size(), 4);
    // The clock still stands at 301 s, right after a save, so this sample reaches the file only
    // through the explicit save().
    f.store->append(sample(start + 302, 5)).waitForFinished();
    f.store->save().waitForFinished();
    EXPECT_EQ(*fileSamples(f.url), f.all());
}

TEST(HistoryStore, RoundTripsThroughTheFile)
{
    Fixture f;
    // Covers what a careless format would lose: half a second, an empty app table and a third
    // field other than 1.
    const QList<HistorySample> samples{sample(start - 60, 7, {{"a", 1}, {"b", 2}}), sample(start - 30.5, 8, {}),
                                       HistorySample{Date{start}, 9, 4, {{"a", 3}}}};
    for (const auto &s : samples)
        f.store->append(s).waitForFinished();
    f.store->save().waitForFinished();

    // A second store on the same file, so the samples can only have come from disk.
    auto reloaded = f.make();
    reloaded->load().waitForFinished();
    EXPECT_EQ(reloaded->samples(Date{0}).result(), samples);
}

TEST(HistoryStore, LoadKeepsOnlyTheLastDayAndIgnoresTheStoredCapacity)
{
    Fixture f;
    QList<HistorySample> samples;
    // `used` holds the age in hours, so the first and last values below tell which samples were
    // kept.
    for (int hoursAgo = 30; hoursAgo >= 0; --hoursAgo)
        samples << sample(start - hoursAgo * 3600.0, quint64(hoursAgo));
    writeAll(f.url, historyJson(samples, 40));
    f.store->load().waitForFinished();
    const auto kept = f.all();
    ASSERT_EQ(kept.size(), 24); // 23 h ago … now; exactly 24 h ago is dropped
    EXPECT_EQ(kept.first().used, 23u);
    EXPECT_EQ(kept.last().used, 0u);

    // 24 + 100 = 124 samples would not fit into a ring of 40.
    for (int i = 0; i < 100; ++i)
        f.store->append(sample(start + i, 1)).waitForFinished();
    EXPECT_EQ(f.all().size(), 124); // the ring holds 2880, not the file's 40
}

TEST(HistoryStore, SamplesAndSeriesSinceADate)
{
    Fixture f;
    f.store->append(sample(start - 20, 1, {{"a", 10}})).waitForFinished();
    f.store->append(sample(start - 10, 2, {{"b", 20}})).waitForFinished();
    f.store->append(sample(start, 3, {{"a", 30}})).waitForFinished();
    EXPECT_EQ(f.store->samples(Date{start - 10}).result().size(), 2); // includes t == since
    const auto series = f.store->series("a", Date{start - 20}).result();
    // The sample at start - 10 does not name "a" and is skipped, not reported as zero.
    EXPECT_EQ(series, (QList<QPair<double, double>>{{start - 20, 10.0}, {start, 30.0}}));
    EXPECT_TRUE(f.store->series("missing", Date{0}).result().isEmpty());
}

TEST(HistoryStore, DamagedOrForeignFilesLoadEmptyAndStayUntilTheNextSave)
{
    // Dated 10 s before the clock, so when the truncated copy loads empty, the damage is the cause
    // and not the age.
    const QByteArray good = historyJson({sample(start - 10, 5)});
    QByteArray deep(100000, '[');
    QHash<QString, quint64> thousands;
    for (int i = 0; i < 5000; ++i)
        thousands.insert(QString::number(i), 1);
    struct Row {
        const char *name;
        QByteArray content;
    };
    // One bad element or value rejects the whole file, not just that sample. The binary row gives
    // its length of 14 because the text starts with a NUL, which would otherwise end it.
    TestTable::forEach<Row>(
        {
            {"not JSON", "history of memory"},
            {"truncated", good.left(good.size() - 7)},
            {"empty", ""},
            {"an array", "[]"},
            {"deep nesting", deep},
            {"no elements", R"({"capacity":2880})"},
            {"capacity zero", R"({"capacity":0,"elements":[]})"},
            {"capacity beyond any history", R"({"capacity":1000000000000,"elements":[]})"},
            {"fractional capacity", R"({"capacity":2.5,"elements":[]})"},
            {"element of the wrong kind", R"({"capacity":10,"elements":[1]})"},
            {"negative used", R"({"capacity":10,"elements":[{"t":722000000,"used":-1,"pressure":1,"apps":{}}]})"},
            {"app bytes as text",
             R"({"capacity":10,"elements":[{"t":722000000,"used":1,"pressure":1,"apps":{"a":"1"}}]})"},
            {"binary", QByteArray("\0\xff\xfe{\"capacity\"", 14)},
            {"a sample naming thousands of apps", historyJson({sample(start - 10, 5, thousands)})},
            {"deep nesting inside", R"({"capacity":10,"x":)" + deep + "}"},
        },
        [&](const Row &row) {
            Fixture f;
            writeAll(f.url, row.content);
            f.store->load().waitForFinished();
            EXPECT_TRUE(f.all().isEmpty());
            EXPECT_EQ(readAll(f.url), row.content); // left alone by loading and reading
            // A failed load does not block saving: the first append replaces the damaged file with
            // a valid one holding just the new sample.
            f.store->append(sample(start, 9)).waitForFinished();
            EXPECT_EQ(fileSamples(f.url), QList<HistorySample>{sample(start, 9)});
        });
}

TEST(HistoryStore, OversizedFileIsNotRead)
{
    Fixture f;
    // A sparse file one byte over the limit, starting with a valid history.
    writeAll(f.url, historyJson({sample(start, 5)}) + QByteArray(64, ' '));
    // Here truncate makes the file longer: the gap up to one byte past the limit is filled with
    // zeros and need not take up disk space.
    ASSERT_EQ(::truncate(QFile::encodeName(f.url).constData(), HistoryStore::maxFileBytes + 1), 0);
    f.store->load().waitForFinished();
    EXPECT_TRUE(f.all().isEmpty());
    EXPECT_EQ(QFileInfo(f.url).size(), HistoryStore::maxFileBytes + 1);
    f.store->append(sample(start, 9)).waitForFinished();
    EXPECT_EQ(fileSamples(f.url)->size(), 1);
}

TEST(HistoryStore, AFileOfTinySamplesUpToTheLimitLoadsTheNewestItCanHold)
{
    Fixture f;
    // Hundreds of thousands of the smallest samples fill the allowed size:
    // only the newest are parsed.
    const QByteArray tiny = R"({"apps":{},"pressure":1,"t":1,"used":1})";
    QByteArray json = R"({"capacity":1000000,"elements":[)" + tiny;
    // 64 bytes are kept free for the closing piece, which takes 50, so the file stays under the
    // limit.
    while (json.size() + tiny.size() + 64 < HistoryStore::maxFileBytes)
        json += ',' + tiny;
    json += R"(,{"apps":{"last":7},"pressure":1,"t":1,"used":2}]})";
    writeAll(f.url, json);
    // The samples have a `t` of 1, counted from the reference date. With the clock at `start` they
    // would all be dropped as older than a day.
    f.now = Date::fromReference(0);
    f.store->load().waitForFinished();
    const auto all = f.all();
    ASSERT_EQ(all.size(), HistoryStore::capacity);
    // Only the final element has used 2 and an app, which proves that the end of the file was
    // kept.
    EXPECT_EQ(all.last().used, 2u);
    EXPECT_EQ(all.last().apps.value("last"), 7u);
}

TEST(HistoryStore, AFileOfManySamplesLoadsOnlyTheNewestItCanHold)
{
    Fixture f;
    // A roomy stored capacity and far more tiny samples than the store keeps;
    // the oldest is malformed, which the store never looks at.
    const int n = 20000;
    // Elsewhere an element of the wrong kind makes the load come back empty. Here it lies outside
    // the newest part, so the load must succeed.
    QByteArray json = R"({"capacity":1000000,"elements":["x")";
    for (int i = 1; i < n; ++i)
        json += QJsonDocument(sample(start - n + i, quint64(i)).toJson()).toJson(QJsonDocument::Compact).prepend(',');
    json += "]}";
    ASSERT_LE(json.size(), HistoryStore::maxFileBytes);
    writeAll(f.url, json);

    f.store->load().waitForFinished();
    const auto all = f.all();
    ASSERT_EQ(all.size(), HistoryStore::capacity);
    // Sample i has used i and time start - n + i, so the oldest one kept is i = n - capacity. All
    // 20000 span less than six hours, so age plays no part in the count.
    EXPECT_EQ(all.first(), sample(start - HistoryStore::capacity, quint64(n - HistoryStore::capacity)));
    EXPECT_EQ(all.last(), sample(start - 1, quint64(n - 1)));
}

TEST(HistoryStore, TheReadLimitHoldsAFullHistoryOfLongKeys)
{
    Fixture f;
    // Every sample with 25 apps whose keys are long paths: a history this
    // store writes, which the read limit must not refuse.
    QHash<QString, quint64> apps;
    // Each key has 5 + 240 + 9 = 254 characters, and the letters a to y keep the 25 keys distinct.
    for (int k = 0; k < 25; ++k)
        apps.insert("/opt/" + QString(240, QChar(u'a' + k)) + "/bin/tool", quint64(1) << 40);
    QList<HistorySample> samples;
    // 2880 samples 30 s apart span 86370 s, just under a day, so none is lost to its age.
    for (qint64 i = 0; i < HistoryStore::capacity; ++i)
        samples.append(sample(start - 30.0 * double(HistoryStore::capacity - 1 - i), quint64(i), apps));
    const QByteArray json = historyJson(samples);
    ASSERT_LE(json.size(), HistoryStore::maxFileBytes);
    writeAll(f.url, json);

    f.store->load().waitForFinished();
    EXPECT_EQ(f.all().size(), HistoryStore::capacity);
}

TEST(HistoryStore, SpecialFilesAtThePathLoadEmptyWithoutBlocking)
{
    Fixture f;
    // Opening a FIFO for reading normally blocks until a writer appears, and none ever does here.
    // /dev/zero below is the other trap: reading it never ends.
    ASSERT_EQ(::mkfifo(QFile::encodeName(f.url).constData(), 0600), 0);
    f.store->load().waitForFinished();
    EXPECT_TRUE(f.all().isEmpty());
    f.store->append(sample(start, 9)).waitForFinished(); // replaces the FIFO
    EXPECT_EQ(fileSamples(f.url)->size(), 1);

    Fixture g;
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(g.url).constData()), 0);
    g.store->load().waitForFinished();
    EXPECT_TRUE(g.all().isEmpty());
    g.store->append(sample(start, 9)).waitForFinished(); // replaces the link, not what it names
    EXPECT_FALSE(QFileInfo(g.url).isSymLink());
    EXPECT_EQ(fileSamples(g.url)->size(), 1);
    EXPECT_TRUE(QFileInfo("/dev/zero").exists());
}
