/*
 * Checks how files and folders are shown to the user: by a file manager on the bus if one answers,
 * otherwise by opening a folder. A fake manager on a private bus records the calls it gets, and a
 * recording opener takes the place of the program that opens folders. Each request reports one
 * outcome through its callback, which the tests wait for in the event loop.
 */
#include "Platform/desktop/FileManager.h"
#include "Platform/support/PrivateBus.h"

#include <QDBusConnection>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The least of a file manager: records what it was asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    explicit FakeFileManager(QDBusConnection bus) : bus_(bus) {}
    bool start()
    {
        // The object is registered before the name, so whoever sees the name on the bus can
        // already reach the object.
        return bus_.registerObject(Platform::FileManager::objectPath, this, QDBusConnection::ExportAllSlots) &&
               bus_.registerService(Platform::FileManager::serviceName);
    }

    QList<QPair<QString, QStringList>> calls;

public slots:
    // Qt picks a slot by the types of the call's arguments, so the second string has to be
    // declared although it is not used.
    void ShowItems(const QStringList &uris, const QString &) { calls.append({QStringLiteral("ShowItems"), uris}); }
    void ShowFolders(const QStringList &uris, const QString &) { calls.append({QStringLiteral("ShowFolders"), uris}); }

private:
    QDBusConnection bus_;
};

using Shown = Platform::FileManager::Shown;

// Both callbacks capture this object, so it must outlive the requests they are given to. The
// opener answers at once with whatever opens holds at that moment.
struct Opened {
    QList<QUrl> urls;
    QList<Shown> outcomes; // one per finished request
    bool opens = true;     // whether a program opens the folder
    Platform::FileManager::Opener opener()
    {
        return [this](const QUrl &url, Platform::DesktopOpen::Done done) {
            urls << url;
            done(opens);
        };
    }
    Platform::FileManager::Done done()
    {
        return [this](Shown shown) { outcomes << shown; };
    }
};

} // namespace

TEST(FileManager, ItemsAreCleanAbsoluteFileUrls)
{
    // The ".." is resolved and the space encoded, giving /opt/My%20App/run. Relative and empty
    // paths are dropped and do not spoil the rest of the list.
    EXPECT_EQ(Platform::FileManager::itemUris({"/opt/My App/bin/../run", "relative/path", ""}),
              QStringList{"file:///opt/My%20App/run"});
    EXPECT_EQ(Platform::FileManager::fallbackUrl({"/opt/Editor/editor"}), QUrl("file:///opt/Editor"));
    EXPECT_TRUE(Platform::FileManager::fallbackUrl({"relative"}).isEmpty());
}

TEST(FileManager, AsksTheFileManagerOnTheBus)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isValid());
    FakeFileManager manager(bus.connect("manager"));
    ASSERT_TRUE(manager.start());
    Opened opened;
    const QDBusConnection client = bus.connect("client");
    Platform::FileManager::showItems({"/opt/Editor"}, client, opened.opener(), opened.done());
    Platform::FileManager::showFolders({"/home/u/Projects"}, client, opened.opener(), opened.done());
    // The fake manager lives in this same thread, so it can answer only while the event loop runs
    // here.
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.outcomes.size() == 2; }, 5000));
    EXPECT_EQ(opened.outcomes, (QList<Shown>{Shown::byFileManager, Shown::byFileManager}));
    ASSERT_EQ(manager.calls.size(), 2);
    EXPECT_EQ(manager.calls[0], qMakePair(QStringLiteral("ShowItems"), QStringList{"file:///opt/Editor"}));
    EXPECT_EQ(manager.calls[1], qMakePair(QStringLiteral("ShowFolders"), QStringList{"file:///home/u/Projects"}));
    // A call the manager has answered must not open a folder as well.
    EXPECT_TRUE(opened.urls.isEmpty());
}

TEST(FileManager, WithoutAFileManagerOpensTheFolder)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isValid());
    Opened opened;
    const QDBusConnection client = bus.connect("client");
    Platform::FileManager::showItems({"/opt/Editor/editor"}, client, opened.opener(), opened.done());
    Platform::FileManager::showFolders({"/home/u/Projects"}, client, opened.opener(), opened.done());
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.outcomes.size() == 2; }, 5000));
    EXPECT_EQ(opened.outcomes, (QList<Shown>{Shown::folderOpened, Shown::folderOpened}));
    // An item falls back to the folder that holds it, so /opt/Editor/editor opens /opt/Editor,
    // while a folder is opened itself.
    EXPECT_EQ(opened.urls, (QList<QUrl>{QUrl("file:///opt/Editor"), QUrl("file:///home/u/Projects")}));

    // Nothing to show: no call and no folder.
    Platform::FileManager::showItems({"relative"}, client, opened.opener(), opened.done());
    // There is no wait here: with no usable path the outcome must be reported before showItems()
    // returns.
    EXPECT_EQ(opened.outcomes.size(), 3);
    EXPECT_EQ(opened.outcomes.last(), Shown::nothingToShow);
    EXPECT_EQ(opened.urls.size(), 2);

    // No program opens folders either: said, not taken for done.
    opened.opens = false;
    Platform::FileManager::showFolders({"/home/u/Projects"}, client, opened.opener(), opened.done());
    ASSERT_TRUE(QTest::qWaitFor([&] { return opened.outcomes.size() == 4; }, 5000));
    EXPECT_EQ(opened.outcomes.last(), Shown::notOpened);
}

#include "FileManagerTest.moc"
