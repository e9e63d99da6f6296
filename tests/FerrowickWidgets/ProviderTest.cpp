/*
 * Drives the widgets' provider through its three replies (placeholder, snapshot, timeline) with
 * the clock, the folder lookup and the file read all passed in as functions. A reply starts from
 * the clock, finds the group's folder, reads the file there up to a size limit, parses it and
 * checks its age. Whatever stops that path gives no snapshot: a gallery-style request then falls
 * back to the sample, while a timeline carries an empty entry. The tests plant a file in a
 * temporary folder first, ask second, and compare dates against one fixed instant, so nothing
 * depends on the real time.
 */
#include "FerrowickWidgets/Provider.h"
#include "SnapshotFiles.h"
#include "common/Table.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using Platform::WidgetKit::TimelineReloadPolicy;

namespace {

const Core::Date kNow{1'700'000'000};

// A provider over `folder`, a clock that reads `clock` and a count of the
// file reads it makes.
struct Harness {
    // The provider's functions hold a pointer to this harness, so it must stay in place and
    // outlive each provider it hands out.
    SharedFolder folder;
    Core::Date clock = kNow;
    // With 0 the clock stands still, and each date in a reply can be compared with kNow directly.
    double step = 0; // seconds the clock moves on each reading
    int reads = 0;

    // Folder lookup and reading go through the real platform functions, so a test covers the path
    // on disk too; the wrappers just supply the paths and count.
    Provider provider()
    {
        return Provider(Provider::Environment{
            [this] {
                // The old value is returned and the clock moved afterwards, so the first reading
                // is exactly the starting time.
                const Core::Date t = clock;
                clock = clock.addingTimeInterval(step);
                return t;
            },
            [this](const QString &group) { return Platform::WidgetKit::containerURL(group, paths()); },
            [this](const QString &container, const QString &name, qint64 max) {
                // Counted before the read is tried, so a read that fails counts as well.
                ++reads;
                return Platform::WidgetKit::readContainerFile(container, name, max);
            },
        });
    }

    Platform::Paths paths() const
    {
        // Both roots point into the temporary tree, which keeps the lookup away from the real home
        // of whoever runs the tests.
        Platform::Paths p;
        p.home = folder.root();
        p.dataHome = folder.root();
        return p;
    }
};

// The flag tells a preview from a placed widget; the family differs as well, but the replies
// compared here do not depend on it.
Provider::Context widget() { return {Platform::WidgetKit::WidgetFamily::systemSmall, false}; }
Provider::Context preview() { return {Platform::WidgetKit::WidgetFamily::systemMedium, true}; }

} // namespace

TEST(Provider, WithoutAFileTheTimelineHasOneEmptyEntryAndReloadsFifteenMinutesLater)
{
    Harness h;
    ASSERT_TRUE(h.folder.isValid());
    Provider provider = h.provider();

    // The placeholder is answered from the built-in sample and the clock, which the read count of
    // 0 below confirms.
    EXPECT_EQ(provider.placeholder(widget()), (Entry{kNow, Core::WidgetSnapshot::placeholder()}));
    EXPECT_EQ(h.reads, 0);

    // An optional shows whether the callback ran at all; it has to run before the call returns, as
    // nothing here waits for it.
    std::optional<Entry> shown;
    provider.getSnapshot(widget(), [&](Entry e) { shown = e; });
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->snapshot, Core::WidgetSnapshot::placeholder());

    std::optional<Provider::Timeline> timeline;
    provider.getTimeline(widget(), [&](Provider::Timeline t) { timeline = t; });
    ASSERT_TRUE(timeline);
    ASSERT_EQ(timeline->entries.size(), 1);
    // Unlike the snapshot reply above, the timeline does not pass the sample off as data: the
    // entry is empty, so the widget can ask for the application.
    EXPECT_EQ(timeline->entries[0], (Entry{kNow, std::nullopt}));
    EXPECT_EQ(timeline->policy, TimelineReloadPolicy::after(kNow.addingTimeInterval(900)));
}

TEST(Provider, ReloadIsCountedFromTheClockReadAfterTheFile)
{
    Harness h;
    // Three readings two seconds apart give kNow, kNow + 2 and kNow + 4. The reload is due 900 s
    // after the last, at kNow + 904; one reading more or less would shift it and fail the test.
    h.step = 2;
    ASSERT_TRUE(h.folder.write(snapshotAt(kNow)));
    std::optional<Provider::Timeline> timeline;
    h.provider().getTimeline(widget(), [&](Provider::Timeline t) { timeline = t; });
    ASSERT_TRUE(timeline);
    // Readings: the entry's date, the snapshot's age, the reload base.
    EXPECT_EQ(timeline->entries[0].date, kNow);
    EXPECT_EQ(timeline->entries[0].snapshot, snapshotAt(kNow));
    EXPECT_EQ(timeline->policy, TimelineReloadPolicy::after(kNow.addingTimeInterval(4 + 900)));
}

// The limit of 1200 s is exclusive, and a negative age counts as fresh, so a clock set back does
// not blank the widgets.
TEST(Provider, ASnapshotIsFreshForJustUnderTwentyMinutesAndFromTheFuture)
{
    struct Row {
        const char *name;
        double age;
        bool fresh;
    };
    TestTable::forEach<Row>({{"just written", 0, true},
                             {"1199 s old", 1199, true},
                             {"1199.9 s old", 1199.9, true},
                             {"1200 s old", 1200, false},
                             {"a day old", 86400, false},
                             {"an hour ahead", -3600, true}},
                            [](const Row &row) {
                                Harness h;
                                // The age is taken off the fixed clock: 1200 puts the snapshot at
                                // kNow - 1200, and -3600 puts it an hour after kNow.
                                ASSERT_TRUE(h.folder.write(snapshotAt(kNow.addingTimeInterval(-row.age))));
                                Provider provider = h.provider();
                                EXPECT_EQ(provider.loadSnapshot().has_value(), row.fresh);

                                // A stale file is treated like a missing one: loading gives
                                // nothing, and the snapshot reply shows the sample instead.
                                std::optional<Entry> shown;
                                provider.getSnapshot(widget(), [&](Entry e) { shown = e; });
                                const Core::WidgetSnapshot expected =
                                    row.fresh ? snapshotAt(kNow.addingTimeInterval(-row.age))
                                              : Core::WidgetSnapshot::placeholder();
                                EXPECT_EQ(shown->snapshot, expected);
                            });
}

TEST(Provider, APreviewShowsTheSampleWithoutReadingTheFile)
{
    Harness h;
    // A fresh, valid file is in place, so only the preview flag can explain why the sample is
    // shown.
    ASSERT_TRUE(h.folder.write(snapshotAt(kNow)));
    std::optional<Entry> shown;
    h.provider().getSnapshot(preview(), [&](Entry e) { shown = e; });
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->snapshot, Core::WidgetSnapshot::placeholder());
    EXPECT_EQ(h.reads, 0);
}

TEST(Provider, DamagedOrForeignFilesGiveNoSnapshot)
{
    // Each damaged variant starts from this valid, fresh object and spoils one thing, so a refusal
    // cannot be put down to age or to another field.
    QJsonObject good = snapshotAt(kNow).toJson();
    auto without = [&](const char *key) {
        QJsonObject o = good;
        o.remove(QLatin1String(key));
        return QJsonDocument(o).toJson();
    };
    auto with = [&](const char *key, const QJsonValue &value) {
        QJsonObject o = good;
        o.insert(QLatin1String(key), value);
        return QJsonDocument(o).toJson();
    };
    QJsonObject badServer = good;
    // A port has 16 bits, so 70000 must be refused; cut down to fit, it would turn into 4464 and
    // name a wrong server.
    badServer.insert("servers", QJsonArray{QJsonObject{{"port", 70000}, {"name", "x"}, {"healthy", true}}});
    QByteArray oversized = QJsonDocument(good).toJson();
    // The padding alone is as long as the limit, so the JSON in front pushes the file over it;
    // without a size check this would parse well.
    oversized.append(QByteArray(Provider::maxFileBytes, ' ')); // valid JSON, too large
    // Thousands of open brackets must end in a parse error, not in recursion that exhausts the
    // stack.
    QByteArray deep(5000, '[');

    struct Row {
        const char *name;
        QByteArray data;
    };
    // The rows go from bytes that do not parse, through a wrong top-level type, to single bad
    // fields. The binary row's literal is split because the E would otherwise be read as one more
    // digit of the hex escape.
    TestTable::forEach<Row>({{"empty", ""},
                             {"truncated", QJsonDocument(good).toJson().left(40)},
                             {"not JSON", "\x7f"
                                          "ELF\x02\x01\x01"},
                             {"an array", "[1,2,3]"},
                             {"no servers", without("servers")},
                             {"pressure as text", with("pressure", "1")},
                             {"negative memory", with("memoryUsed", -1)},
                             {"fractional disk", with("diskFree", 1.5)},
                             {"port out of range", QJsonDocument(badServer).toJson()},
                             {"over the size limit", oversized},
                             {"nested without end", deep}},
                            [](const Row &row) {
                                Harness h;
                                ASSERT_TRUE(h.folder.write(row.data));
                                EXPECT_FALSE(h.provider().loadSnapshot());
                            });

    // More apps and servers than the widgets show, and keys we do not know,
    // are read as usual.
    Harness h;
    Core::WidgetSnapshot many = snapshotAt(kNow);
    // Ports run from 3000 to 3006 with health alternating, so a dropped, reordered or mixed-up
    // server would show in the comparison.
    for (int i = 0; i < 7; ++i)
        many.servers.append({quint16(3000 + i), QStringLiteral("s%1").arg(i), i % 2 == 0});
    for (int i = 0; i < 5; ++i)
        many.topApps.append({QStringLiteral("a%1").arg(i), quint64(i)});
    QJsonObject extra = many.toJson();
    extra.insert("future", "field");
    ASSERT_TRUE(h.folder.write(QJsonDocument(extra).toJson()));
    // Compared with the snapshot from before the extra key was added: the unknown key is ignored
    // and the long lists arrive uncut.
    EXPECT_EQ(h.provider().loadSnapshot(), many);
}

TEST(Provider, NeverReadsThroughALinkOrFromSomethingThatIsNotAFile)
{
    const QString outsideFile = QStringLiteral("/outside.json");
    struct Row {
        const char *name;
        // Sets up the obstacle and returns false when it could not be made or would not hold.
        std::function<bool(Harness &)> plant;
    };
    // Where a row has contents, they are a valid, fresh snapshot, so the refusal must come from
    // the kind of file. The FIFO has no writer, and an ordinary blocking open would hang the test.
    TestTable::forEach<Row>(
        {{"file is a link out of the folder",
          [&](Harness &h) {
              QFile out(h.folder.root() + outsideFile);
              return out.open(QIODevice::WriteOnly) && out.write(snapshotAt(kNow).encoded()) > 0 &&
                     (out.close(), QFile::link(h.folder.root() + outsideFile, h.folder.file()));
          }},
         {"folder is a link",
          [&](Harness &h) {
              const QString elsewhere = h.folder.root() + QStringLiteral("/elsewhere");
              // The real folder has to go before the link is made, as a link cannot take a name
              // already in use.
              return QDir().mkpath(elsewhere) &&
                     Platform::PrivateFiles::writeAtomically(elsewhere + u'/' + Core::WidgetSnapshot::fileName,
                                                             snapshotAt(kNow).encoded()) &&
                     QDir(h.folder.path()).removeRecursively() && QFile::link(elsewhere, h.folder.path());
          }},
         {"file is a FIFO",
          [](Harness &h) { return ::mkfifo(QFile::encodeName(h.folder.file()).constData(), 0600) == 0; }},
         {"file is a folder", [](Harness &h) { return QDir().mkpath(h.folder.file()); }},
         {"file is unreadable",
          [](Harness &h) {
              // The user check comes last: for root the row reports false, since mode 0 does not
              // keep root out.
              return h.folder.write(snapshotAt(kNow)) &&
                     ::chmod(QFile::encodeName(h.folder.file()).constData(), 0) == 0 && ::geteuid() != 0;
          }}},
        [](const Row &row) {
            Harness h;
            // A failed setup is accepted for the unreadable file alone; in another row it fails
            // the test instead of passing unnoticed.
            if (!row.plant(h)) {
                // Only root reads a file of mode 0 anyway.
                ASSERT_STREQ(row.name, "file is unreadable");
                return;
            }
            EXPECT_FALSE(h.provider().loadSnapshot());
        });
}

TEST(Provider, NoSharedFolderGivesNoSnapshot)
{
    Provider provider(Provider::Environment{
        [] { return kNow; },
        [](const QString &) { return std::optional<QString>(); },
        [](const QString &, const QString &, qint64) -> std::optional<QByteArray> {
            // Reaching this fails the test: without a folder, loading must stop before it tries to
            // read.
            ADD_FAILURE() << "read without a folder";
            return std::nullopt;
        },
    });
    EXPECT_FALSE(provider.loadSnapshot());
}
