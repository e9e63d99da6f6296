/*
 * Runs FileScanner against real files in temporary folders, covering what a walk leaves out, how
 * large files are ranked and capped, cancelling, and the age rule for downloads. The walk tests
 * call the scanner directly. The download tests go through a fixture whose scan takes the day
 * count and the current time, so a test can place the cut-off exactly instead of waiting for files
 * to age.
 */
#include "Ferrowick/features/clean/FileScanner.h"

#include "CleanHome.h"
#include "Platform/support/FileTrees.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace FileTrees;

namespace {

// Cuts the root and the slash after it, so the root must come without a trailing slash: "/r/a/b"
// under "/r" becomes "a/b".
QStringList relative(const QList<Core::FileEntry> &files, const QString &root)
{
    QStringList out;
    for (const auto &f : files)
        out << f.path.mid(root.size() + 1);
    return out;
}

} // namespace

TEST(FileScannerWalk, SkipsTheSixteenNamesAndTheHomeTrash)
{
    CleanHome h;
    const QString home = h.path();
    // Each file is above the one-byte minimum passed to walk, so its size cannot be what keeps it
    // out of the result.
    for (const QString &name : FileScanner::skippedNames())
        file(home + "/project/" + name + "/x.bin", 10);
    file(home + "/project/src/keep.bin", 10);
    file(h.places.paths.dataHome + "/Trash/files/old.bin", 10);
    EXPECT_EQ(FileScanner::skippedNames().size(), 16);
    EXPECT_EQ(relative(FileScanner::walk(home, 1, {}, h.places.walkExclusions()), home),
              QStringList{"project/src/keep.bin"});
}

TEST(FileScannerWalk, LargeFilesAreTheLargestFirstWithTiesInWalkOrderAndAtMostTheLimit)
{
    QTemporaryDir dir;
    // One folder, so the walk order is the directory's own.
    for (int i = 0; i < 305; ++i)
        file(dir.path() + QStringLiteral("/f%1").arg(i), 1000 + (i % 7) * 10);
    file(dir.path() + "/small", 999);
    const auto walked = FileScanner::walk(dir.path(), 1000);
    const auto large = FileScanner::largeFiles(dir.path(), 1000, 300);
    // All 305 files reach the minimum of 1000, five more than the limit. Since 305 = 43 * 7 + 4,
    // the size 1000 occurs 44 times, so the cut falls among those and the last file kept still has
    // 1000 bytes.
    ASSERT_EQ(large.size(), 300);
    EXPECT_EQ(large.first().size, 1060u);
    EXPECT_EQ(large.last().size, 1000u);
    // Equal sizes keep the walk's order.
    QStringList walkedOfLargest, largest;
    for (const auto &f : walked) {
        if (f.size == 1060)
            walkedOfLargest << f.path;
    }
    for (const auto &f : large) {
        if (f.size == 1060)
            largest << f.path;
    }
    EXPECT_EQ(largest, walkedOfLargest);
    EXPECT_EQ(FileScanner::largeFiles(dir.path(), 1000, 0).size(), 0);
}

TEST(FileScannerWalk, AHundredThousandFilesInOneFolder)
{
    QTemporaryDir dir;
    const QByteArray folder = native(dir.path());
    for (int i = 0; i < 100000; ++i) {
        const int fd =
            ::open((folder + "/n" + QByteArray::number(i)).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    file(dir.path() + "/big", 200);
    // The numbered files are empty and fall below the minimum of 100, which leaves only the
    // 200-byte one.
    const auto found = FileScanner::largeFiles(dir.path(), 100, 300);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].path, dir.path() + "/big");
    // With the scan cancelled, the walk gives up at its first check.
    std::stop_source stop;
    stop.request_stop();
    // The minimum of 0 lets empty files count, so the result shows how far the walk got before it
    // noticed the stop: 4999 of 100001 files.
    EXPECT_EQ(FileScanner::walk(dir.path(), 0, stop.get_token()).size(), 4999);
}

class OldDownloads : public ::testing::Test {
protected:
    void SetUp() override { QDir().mkpath(h.places.downloads); }
    QString in(const QString &name) const { return h.places.downloads + u'/' + name; }
    QList<Core::FileEntry> scan(int days, Core::Date now) const
    {
        return FileScanner::oldDownloads(days, h.places, now);
    }
    CleanHome h;
};

TEST_F(OldDownloads, TheCutOffIsExclusiveAndAnItemIsAsNewAsItsArrival)
{
    file(in("a.zip"), 10);
    // Modified a year ago, but it came into the folder now: new.
    modified(in("a.zip"), Core::Date::now().secondsSince1970 - 365 * 86400.0);
    // Read only after the modification time was set, because setting that time moves the file's
    // change time as well.
    const Core::Date arrived{changedTime(in("a.zip"))};
    EXPECT_TRUE(scan(90, arrived).isEmpty());
    EXPECT_TRUE(scan(0, arrived).isEmpty()); // latest == cut-off is not older
    const auto old = scan(0, arrived.addingTimeInterval(0.001));
    ASSERT_EQ(old.size(), 1);
    EXPECT_EQ(old[0].path, in("a.zip"));
    EXPECT_EQ(old[0].modified, arrived);
    // The cut-off now lies one second after the arrival, so the item is just old enough.
    EXPECT_EQ(scan(90, arrived.addingTimeInterval(90 * 86400.0 + 1)).size(), 1);
}

TEST_F(OldDownloads, TopLevelItemsOnlyWithFoldersMeasuredWholeAndHiddenNamesLeftOut)
{
    file(in("folder/inner/one.bin"), 8192, "x");
    file(in("folder/two.bin"), 8192, "y");
    file(in("small.txt"), 10, "z");
    file(in(".partial"), 10, "z");
    fifo(in("pipe"));
    socket(in("sock"));
    // With zero days the cut-off is the time passed in; ten seconds ahead puts it after the
    // arrival of everything just created.
    const auto now = Core::Date::now().addingTimeInterval(10);
    const auto found = scan(0, now);
    QStringList names = relative(found, h.places.downloads);
    EXPECT_EQ(names.first(), "folder"); // largest first
    names.sort();
    EXPECT_EQ(names, (QStringList{"folder", "pipe", "small.txt", "sock"}));
    // Both files inside count, whatever their depth: 8192 + 8192 = 16384.
    EXPECT_GE(found.first().size, 16384u);
    for (const auto &f : found) {
        if (f.path.endsWith("pipe") || f.path.endsWith("sock")) {
            EXPECT_EQ(f.size, 0u); // never opened, never waited on
        }
    }
}

TEST_F(OldDownloads, AMissingFolderGivesNothingAndUnreadableDatesCountAsOld)
{
    QDir(h.places.downloads).removeRecursively();
    EXPECT_TRUE(scan(0, Core::Date::now()).isEmpty());
    // Asked directly about a name that does not exist, agedItem still returns an entry, dated
    // before even the earliest cut-off used here.
    const auto gone = FileScanner::agedItem("vanished", h.places.downloads, Core::Date{0});
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->size, 0u);
    EXPECT_LT(gone->modified, Core::Date{0});
}
