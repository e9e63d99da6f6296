#include "Platform/desktop/DesktopEntries.h"
#include "Platform/desktop/DesktopApps.h"
#include "Platform/desktop/InstalledApps.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace Platform;

namespace {

void write(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

QByteArray app(const char *name, const QByteArray &extra = {})
{
    return "[Desktop Entry]\nType=Application\nName=" + QByteArray(name) + "\nExec=/usr/bin/true\n" + extra;
}

} // namespace

// One user folder over one system folder with every kind of file a data
// folder may hold; both readers of installed applications see the same ids.
TEST(DesktopEntries, ReadsEachIdOnceFromTheFirstFolderThatHasIt)
{
    QTemporaryDir root;
    const QString user = root.filePath(QStringLiteral("user"));
    const QString system = root.filePath(QStringLiteral("system"));
    write(user + "/applications/a.desktop", app("User A", "Hidden=true\n")); // removes the system's
    write(system + "/applications/a.desktop", app("System A"));
    write(system + "/applications/sub/b.desktop", app("B"));
    write(system + "/applications/c.desktop", app("C", "NoDisplay=true\n"));
    write(system + "/applications/noentry.desktop", "[Other]\nName=X\n");
    write(system + "/applications/big.desktop", app("Big", QByteArray(300 * 1024, '#')));
    ASSERT_EQ(::mkfifo(QFile::encodeName(system + "/applications/fifo.desktop").constData(), 0600), 0);

    const QList<DesktopEntries::File> files = DesktopEntries::read({user, system});
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files[0].id, "a");
    EXPECT_EQ(files[0].dataDir, user);
    EXPECT_EQ(files[0].text(QStringLiteral("Name")), "User A");
    EXPECT_FALSE(files[0].shownApplication());
    EXPECT_EQ(files[1].id, "c");
    EXPECT_FALSE(files[1].shownApplication());
    EXPECT_EQ(files[2].id, "sub-b");
    EXPECT_EQ(files[2].path, system + "/applications/sub/b.desktop");
    EXPECT_TRUE(files[2].shownApplication());

    QStringList launched;
    for (const auto &l : InstalledApps::launchers({user, system}, {}))
        launched << l.id;
    EXPECT_EQ(launched, QStringList({"a", "c", "sub-b"})); // a file cut short is not an entry
    const auto index = DesktopApps::Index::load({user, system}, {});
    ASSERT_EQ(index.entries().size(), 1);
    EXPECT_EQ(index.entries()[0].id, "sub-b");
}

// Thousands of entries at the size limit, each full of keys no reader uses
// (one file under many names): a scan reads so much of them and no more,
// and what it read first is kept.
TEST(DesktopEntries, AScanReadsABoundedTotal)
{
    QTemporaryDir root;
    const QString user = root.filePath(QStringLiteral("user"));
    const QString system = root.filePath(QStringLiteral("system"));
    write(user + "/applications/mine.desktop", app("Mine"));
    QByteArray big = app("Big");
    for (int i = 0; big.size() < DesktopEntries::maxEntryBytes - 64; ++i)
        big += "Name[x" + QByteArray::number(i) + "]=" + QByteArray(40, 'n') + "\n";
    const QString first = system + "/applications/big0000.desktop";
    write(first, big);
    constexpr int entries = 2000;
    for (int i = 1; i < entries; ++i) {
        const QString name = system + QStringLiteral("/applications/big%1.desktop").arg(i, 4, 10, QChar(u'0'));
        ASSERT_EQ(::link(QFile::encodeName(first).constData(), QFile::encodeName(name).constData()), 0);
    }

    const QList<DesktopEntries::File> files = DesktopEntries::read({user, system});
    const qsizetype fit = DesktopEntries::maxScanBytes / big.size() + 1;
    EXPECT_EQ(files.size(), 1 + fit);
    ASSERT_FALSE(files.isEmpty());
    EXPECT_EQ(files.first().text(QStringLiteral("Name")), "Mine");
    EXPECT_EQ(files.last().id.toStdString(), QStringLiteral("big%1").arg(fit - 1, 4, 10, QChar(u'0')).toStdString());
    EXPECT_EQ(files.last().text(QStringLiteral("Name")), "Big");
}
