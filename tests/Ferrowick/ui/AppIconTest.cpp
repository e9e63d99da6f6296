#include "Ferrowick/ui/AppIcon.h"
#include "common/Table.h"

#include <QDir>
#include <QMutex>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString iconRoot = QStringLiteral(FERROWICK_FIXTURES "/icon-themes");

// A resolver that paints every path red and counts what it was asked.
struct CountingResolver {
    QMutex mutex;
    QStringList asked;
    AppIconCache::Resolver make()
    {
        return [this](const QString &path) {
            QMutexLocker lock(&mutex);
            asked << path;
            QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::red);
            return image;
        };
    }
};

class AppIconCacheTest : public ::testing::Test {
protected:
    void SetUp() override { AppIconCache::shared().clearForTesting(); }
    void TearDown() override
    {
        AppIconCache::shared().clearForTesting();
        AppIconCache::shared().useDefaultResolver();
    }
    bool ready(const QString &path)
    {
        return QTest::qWaitFor([&] { return AppIconCache::shared().isReady(path); }, 5000);
    }
};

QColor centre(const QIcon &icon) { return icon.pixmap(16, 16).toImage().pixelColor(8, 8); }

// The bounding box of the painted (not transparent) pixels of a widget.
QRect paintedBox(QWidget &w)
{
    const QImage image = w.grab().toImage();
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 40)
                box |= QRect(x, y, 1, 1);
    return box;
}

} // namespace

TEST_F(AppIconCacheTest, OneLookupPerExactPathAndOneSharedIcon)
{
    CountingResolver resolver;
    AppIconCache &cache = AppIconCache::shared();
    cache.setResolver(resolver.make());
    QSignalSpy readySpy(&cache, &AppIconCache::iconReady);

    const QIcon first = AppIcon::icon("/opt/Editor");
    const QIcon second = AppIcon::icon("/opt/Editor");
    EXPECT_EQ(first.cacheKey(), second.cacheKey()); // the same object for every caller
    EXPECT_FALSE(first.isNull());                   // something to show at once
    ASSERT_TRUE(ready("/opt/Editor"));
    EXPECT_EQ(centre(first), QColor(Qt::red)); // the early copy shows the image too
    EXPECT_EQ(AppIcon::icon("/opt/Editor").cacheKey(), first.cacheKey());

    AppIcon::icon("/opt/Editor/");
    AppIcon::icon("/opt/editor");
    ASSERT_TRUE(ready("/opt/Editor/") && ready("/opt/editor"));
    EXPECT_EQ(cache.lookups(), 3);
    EXPECT_EQ(resolver.asked.size(), 3);
    EXPECT_EQ(resolver.asked.count("/opt/Editor"), 1);
    EXPECT_EQ(readySpy.count(), 3);
}

// Paths that come and go (app images mount under a new folder at every
// launch) never pile up, while a path in use stays cached and an icon a
// view still holds keeps its image.
TEST_F(AppIconCacheTest, ChurningPathsAreBoundedWhileIconsInUseStay)
{
    CountingResolver resolver;
    AppIconCache &cache = AppIconCache::shared();
    cache.setResolver(resolver.make());
    const QIcon held = AppIcon::icon("/opt/Held");
    ASSERT_TRUE(ready("/opt/Held"));

    const qsizetype churn = AppIconCache::capacity * 3;
    qsizetype most = 0;
    for (qsizetype i = 0; i < churn; ++i) {
        AppIcon::icon(QStringLiteral("/tmp/.mount_Tool%1").arg(i));
        if (i % 10 == 0)
            AppIcon::icon("/opt/Shown"); // painted again and again, as what is on screen is
        most = std::max(most, cache.size());
    }
    EXPECT_LE(most, AppIconCache::capacity);
    ASSERT_TRUE(ready(QStringLiteral("/tmp/.mount_Tool%1").arg(churn - 1)));
    EXPECT_EQ(cache.size(), AppIconCache::capacity);
    // Lookups run on a pool and may end in any order: wait for its own.
    EXPECT_TRUE(ready("/opt/Shown"));
    {
        QMutexLocker lock(&resolver.mutex);
        EXPECT_EQ(resolver.asked.count("/opt/Shown"), 1);
    }
    EXPECT_FALSE(cache.isReady("/opt/Held")); // let go by the cache…
    EXPECT_EQ(centre(held), QColor(Qt::red)); // …but not by its holder
}

TEST_F(AppIconCacheTest, NothingFoundGivesTheGenericSymbol)
{
    AppIconCache::shared().setResolver([](const QString &) { return QImage(); });
    const QIcon icon = AppIcon::icon("a key that names no file");
    ASSERT_TRUE(ready("a key that names no file"));
    const QImage image = icon.pixmap(48, 48).toImage();
    int painted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            painted += qAlpha(image.pixel(x, y)) > 40;
    EXPECT_GT(painted, 40);
}

TEST_F(AppIconCacheTest, AProcessThatIsNoAppNeverAsksTheCache)
{
    CountingResolver resolver;
    AppIconCache::shared().setResolver(resolver.make());
    AppIcon view("/usr/bin/python3", false);
    view.resize(40, 40);
    view.grab();
    EXPECT_EQ(AppIconCache::shared().lookups(), 0);
    EXPECT_TRUE(resolver.asked.isEmpty());
}

TEST(AppIcon, TheTerminalSymbolGrowsWithItsFrame)
{
    struct Row {
        qreal side;
        qreal glyph;
    };
    TestTable::forEach<Row>({{40, 28}, {20, 14}, {16, 11.2}}, [](const Row &r) {
        const QRectF box = AppIcon::symbolRect(QRectF(0, 0, r.side, r.side));
        EXPECT_DOUBLE_EQ(box.width(), r.glyph);
        EXPECT_DOUBLE_EQ(box.center().x(), r.side / 2);
    });
    // Drawn: a 20-point frame holds a glyph of well over 8 points.
    AppIcon view(QString(), false);
    view.resize(20, 20);
    const QRect painted = paintedBox(view);
    EXPECT_GE(painted.width(), 12);
    EXPECT_GE(painted.height(), 12);
}

TEST(AppIconResolver, DesktopEntryThenFileTypeThenGeneric)
{
    Platform::DesktopApps::Entry app;
    app.id = "dev.example.Fixture";
    app.name = "Fixture";
    app.icon = "fixture-app";
    app.executable = "/opt/fixture-app/fixture";
    app.root = "/opt/fixture-app";
    const AppIconCache::Resolver resolve =
        AppIconCache::resolver({app}, {iconRoot + "/share/icons", iconRoot + "/pixmaps"}, {QStringLiteral("hicolor")});
    struct Row {
        const char *name;
        QString path;
        QColor colour;
    };
    TestTable::forEach<Row>(
        {
            {"the entry's root", "/opt/fixture-app", Qt::red},
            {"the entry's program", "/opt/fixture-app/fixture", Qt::red},
            {"a folder: its file type", iconRoot, Qt::green},
            {"no such file", "/nonexistent/thing", Qt::blue},
            {"a key that is no path", "Editor Helper", Qt::blue},
        },
        [&](const Row &r) {
            const QImage image = resolve(r.path);
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.size(), QSize(AppIconCache::imageSide, AppIconCache::imageSide));
            EXPECT_EQ(image.pixelColor(64, 64), r.colour);
        });
    // Paths that end at one icon file share its image instead of each
    // holding a copy (the programs of a build, one path each).
    EXPECT_EQ(resolve("/tmp/build/test-1").constBits(), resolve("/tmp/build/test-2").constBits());
    EXPECT_EQ(resolve("/opt/fixture-app").constBits(), resolve("/opt/fixture-app/fixture").constBits());
    // Nothing in any theme: no image, and the cache shows the generic symbol.
    EXPECT_TRUE(AppIconCache::resolver({}, {iconRoot + "/pixmaps"}, {})("Editor Helper").isNull());
}
