/*
 * Checks the memory and servers widget views by building them from fixed snapshots and comparing
 * what they show. Small helpers wrap a snapshot in an Entry dated kNow, collect a view's texts in
 * display order, or draw the view into an image. The text tests compare whole string lists, so
 * wording, row order and row limits are all pinned, while the drawing tests compare single pixels
 * and complete images. Snapshots come from the placeholder or from snapshotAt, with one or two
 * fields changed per case. The tests construct widgets, so a QApplication must exist before they
 * run.
 */
#include "FerrowickWidgets/FerrowickWidgets.h"
#include "FerrowickWidgets/MemoryWidgetView.h"
#include "FerrowickWidgets/Ring.h"
#include "FerrowickWidgets/ServersWidgetView.h"
#include "FerrowickWidgets/TextLine.h"
#include "FerrowickWidgets/WidgetStyle.h"
#include "SnapshotFiles.h"
#include "common/Table.h"

#include <QApplication>
#include <QImage>
#include <gtest/gtest.h>

using Family = Platform::WidgetKit::WidgetFamily;

namespace {

// One fixed moment for entries and snapshots, so that no result depends on the machine's clock.
const Core::Date kNow{1'700'000'000};

Entry entryWith(const Core::WidgetSnapshot &snapshot) { return Entry{kNow, snapshot}; }

QStringList memoryTexts(Family family, const Entry &entry)
{
    MemoryWidgetView view(family, entry);
    return widgetTexts(&view);
}

QStringList serverTexts(const Entry &entry)
{
    ServersWidgetView view(entry);
    return widgetTexts(&view);
}

// Sizes the view as its family demands before drawing it. A memory view knows its family; for any
// other view the cast gives null and the medium size is used.
QImage render(QWidget &view)
{
    view.resize(Platform::WidgetKit::displaySize(qobject_cast<MemoryWidgetView *>(&view)
                                                     ? qobject_cast<MemoryWidgetView *>(&view)->family()
                                                     : Family::systemMedium));
    // RGB32 makes every pixel opaque, so pixel() can be compared directly with QColor::rgb(),
    // whose alpha is also 255.
    return view.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

template <typename T>
QList<T *> childrenOf(QWidget &view)
{
    return view.findChildren<T *>();
}

} // namespace

TEST(WidgetStyle, PressurePositionsReadAsSignedNumbers)
{
    struct Row {
        qint64 position;
        const char *label;
        QColor color;
    };
    // Everything up to 0 is healthy, 1 is under pressure, and 2 or more is critical. INT64_MIN
    // catches a comparison made unsigned, where the lowest value would turn into a huge one and
    // read as critical.
    TestTable::forEach<Row>({{-1, "Healthy", WidgetStyle::green()},
                             {0, "Healthy", WidgetStyle::green()},
                             {1, "Under pressure", WidgetStyle::orange()},
                             {2, "Critical", WidgetStyle::red()},
                             {5, "Critical", WidgetStyle::red()},
                             {INT64_MIN, "Healthy", WidgetStyle::green()}},
                            [](const Row &row) {
                                const auto p = WidgetStyle::pressure(row.position);
                                EXPECT_EQ(p.label, row.label);
                                EXPECT_EQ(p.color, row.color);
                            });
}

TEST(Widgets, TheBundleListsMemoryThenServers)
{
    const auto widgets = FerrowickWidgets::body();
    // An assertion rather than an expectation, because the lines below index both elements.
    ASSERT_EQ(widgets.size(), 2);
    EXPECT_EQ(widgets[0].kind, "memory");
    EXPECT_EQ(widgets[0].configurationDisplayName, "Memory");
    EXPECT_EQ(widgets[0].description, "Memory pressure, the heaviest apps and free disk space.");
    EXPECT_EQ(widgets[0].widgetURL, "ferrowick://memory");
    EXPECT_EQ(widgets[1].kind, "servers");
    EXPECT_EQ(widgets[1].configurationDisplayName, "Local Servers");
    EXPECT_EQ(widgets[1].description, "Dev servers listening on localhost and whether they answer.");
    EXPECT_EQ(widgets[1].widgetURL, "ferrowick://localhost");
    for (const auto &w : widgets)
        EXPECT_EQ(w.supportedFamilies, (QList<Family>{Family::systemSmall, Family::systemMedium}));
}

TEST(MemoryWidgetView, ShowsTheSampleSnapshotInBothFamilies)
{
    // The placeholder uses 11 of 16 GB: 11 / 16 = 0.6875, shown as 69%. The small family spells
    // out the amounts, while the medium one gives that room to the apps and the free disk space.
    const Entry sample = entryWith(Core::WidgetSnapshot::placeholder());
    EXPECT_EQ(memoryTexts(Family::systemSmall, sample), (QStringList{"69%", "Healthy", "11.0 GB of 16.0 GB"}));
    EXPECT_EQ(memoryTexts(Family::systemMedium, sample), (QStringList{"69%", "Healthy", "Xcode", "3.0 GB", "Safari",
                                                                      "2.0 GB", "Slack", "1.0 GB", "120.0 GB free"}));

    MemoryWidgetView small(Family::systemSmall, sample);
    const auto rings = childrenOf<Ring>(small);
    ASSERT_EQ(rings.size(), 1);
    EXPECT_EQ(rings[0]->color(), WidgetStyle::green());
    EXPECT_EQ(rings[0]->size(), QSize(74, 74));
}

TEST(MemoryWidgetView, EdgeCasesOfTheSnapshot)
{
    // With a total of 0 there is nothing to divide by, and the view has to show 0% although 8 GiB
    // are in use.
    Core::WidgetSnapshot noTotal = snapshotAt(kNow);
    noTotal.memoryTotal = 0;
    EXPECT_EQ(memoryTexts(Family::systemSmall, entryWith(noTotal)).first(), "0%");

    // 8 of 16 GiB gives 50%. Without apps their rows disappear entirely, leaving the disk line
    // directly after the pressure label.
    Core::WidgetSnapshot noApps = snapshotAt(kNow, 8, 1);
    noApps.topApps.clear();
    EXPECT_EQ(memoryTexts(Family::systemMedium, entryWith(noApps)),
              (QStringList{"50%", "Under pressure", "100.0 GB free"}));

    // Four apps are given and three rows fit, so "d" is dropped. Pressure 5 lies past the highest
    // named step and still reads as critical.
    Core::WidgetSnapshot manyApps = snapshotAt(kNow, 8, 5);
    manyApps.topApps = {{"a", GiB}, {"b", GiB}, {"c", GiB}, {"d", GiB}};
    const QStringList texts = memoryTexts(Family::systemMedium, entryWith(manyApps));
    EXPECT_TRUE(texts.contains("c"));
    EXPECT_FALSE(texts.contains("d"));
    EXPECT_EQ(texts[1], "Critical");

    // A hostile name stays on one line and inside the widget.
    Core::WidgetSnapshot hostile = snapshotAt(kNow);
    // Combines a newline, the Unicode line separator U+2028 and 10000 wide letters, so both line
    // breaking and width are put under strain.
    hostile.topApps = {{QString("evil\nname\u2028") + QString(10000, u'W'), GiB}};
    MemoryWidgetView view(Family::systemMedium, entryWith(hostile));
    view.resize(Platform::WidgetKit::displaySize(Family::systemMedium));
    // Grabbing forces the pending layout of a view that was never shown; before that the
    // children's geometry would not be meaningful.
    view.grab();
    for (TextLine *line : childrenOf<TextLine>(view)) {
        EXPECT_FALSE(line->text().contains(u'\n'));
        EXPECT_LE(line->geometry().right(), view.width());
    }
}

TEST(ServersWidgetView, RowsDotsAndTheEmptyList)
{
    EXPECT_EQ(serverTexts(entryWith(Core::WidgetSnapshot::placeholder())),
              (QStringList{"Local servers", ":3000", "web", ":5432", "postgres"}));

    Core::WidgetSnapshot seven = snapshotAt(kNow);
    seven.servers.clear();
    for (int i = 0; i < 7; ++i)
        seven.servers.append({quint16(3000 + i), QStringLiteral("s%1").arg(i), i != 1});
    ServersWidgetView view(entryWith(seven));
    const QStringList texts = widgetTexts(&view);
    // Seven servers are cut to five rows: one title plus a port and a name for each row makes 11
    // texts, ending with "s4".
    EXPECT_EQ(texts.size(), 1 + 5 * 2);
    EXPECT_EQ(texts.last(), "s4");
    const auto dots = childrenOf<ServerDot>(view);
    ASSERT_EQ(dots.size(), 5);
    EXPECT_EQ(dots[0]->color(), WidgetStyle::green());
    EXPECT_EQ(dots[1]->color(), WidgetStyle::orange());

    // A snapshot with no servers is not the same as no snapshot: it keeps the title and says that
    // nothing is listening, instead of asking the user to open the application.
    Core::WidgetSnapshot none = snapshotAt(kNow);
    none.servers.clear();
    EXPECT_EQ(serverTexts(entryWith(none)), (QStringList{"Local servers", "Nothing listening."}));

    Core::WidgetSnapshot highPort = snapshotAt(kNow);
    highPort.servers = {{65535, "top", true}};
    EXPECT_EQ(serverTexts(entryWith(highPort))[1], ":65535"); // no grouping separator
}

TEST(ServersWidgetView, LooksTheSameInEveryFamily)
{
    const auto servers = FerrowickWidgets::body()[1];
    const Entry sample = entryWith(Core::WidgetSnapshot::placeholder());
    // The content factory returns a bare pointer, so the test takes ownership and deletes the
    // widget.
    std::unique_ptr<QWidget> small(servers.content(sample, Family::systemSmall));
    std::unique_ptr<QWidget> medium(servers.content(sample, Family::systemMedium));
    // Both get the medium size on purpose. Images of different sizes never compare equal, and at
    // one size the only thing left to differ is what the family changes in the content.
    small->resize(Platform::WidgetKit::displaySize(Family::systemMedium));
    medium->resize(Platform::WidgetKit::displaySize(Family::systemMedium));
    EXPECT_EQ(small->grab().toImage(), medium->grab().toImage());
}

TEST(Widgets, WithoutASnapshotBothAskTheUserToOpenTheApplication)
{
    const Entry empty{kNow, std::nullopt};
    EXPECT_EQ(memoryTexts(Family::systemSmall, empty), QStringList{"Open Ferrowick to start"});
    EXPECT_EQ(memoryTexts(Family::systemMedium, empty), QStringList{"Open Ferrowick to start"});
    EXPECT_EQ(serverTexts(empty), QStringList{"Open Ferrowick to start"});
}

// Rendered offscreen: every family and state is drawn on the dark
// background, the ring's arc in the pressure colour, and the desktop's
// appearance changes nothing.
TEST(Widgets, RenderOnTheirOwnDarkBackgroundWhateverTheAppearance)
{
    const QRgb background = WidgetStyle::background().rgb();
    Core::WidgetSnapshot critical = snapshotAt(kNow, 12, 2);
    struct Row {
        const char *name;
        // A factory instead of a finished widget, since each row builds its view twice, once under
        // each palette.
        std::function<QWidget *()> make;
        std::optional<QColor> arc; // at the top of the ring
    };
    const std::vector<Row> rows{
        {"memory small",
         [] { return new MemoryWidgetView(Family::systemSmall, entryWith(Core::WidgetSnapshot::placeholder())); },
         WidgetStyle::green()},
        {"memory medium critical", [&] { return new MemoryWidgetView(Family::systemMedium, entryWith(critical)); },
         WidgetStyle::red()},
        {"memory small missing",
         [] {
             return new MemoryWidgetView(Family::systemSmall, Entry{kNow, std::nullopt});
         },
         std::nullopt},
        {"memory medium missing",
         [] {
             return new MemoryWidgetView(Family::systemMedium, Entry{kNow, std::nullopt});
         },
         std::nullopt},
        {"servers", [] { return new ServersWidgetView(entryWith(Core::WidgetSnapshot::placeholder())); }, std::nullopt},
        {"servers missing",
         [] {
             return new ServersWidgetView(Entry{kNow, std::nullopt});
         },
         std::nullopt},
    };
    const QPalette original = QApplication::palette();
    TestTable::forEach(rows, [&](const Row &row) {
        std::unique_ptr<QWidget> view(row.make());
        const QImage image = render(*view);
        EXPECT_EQ(image.pixel(2, 2), background);
        // Two pixels in from the right and bottom edges, mirroring the (2, 2) check at the
        // opposite corner.
        EXPECT_EQ(image.pixel(image.width() - 3, image.height() - 3), background);
        if (row.arc) {
            const auto rings = view->findChildren<Ring *>();
            ASSERT_EQ(rings.size(), 1);
            // Horizontally centred and half a stroke down, so the sample falls in the middle of
            // the arc's line and not on its blended edge. mapTo turns the ring's own coordinates
            // into those of the whole view.
            const QPoint top = rings[0]->mapTo(view.get(), QPoint(Ring::side / 2, int(Ring::lineWidth / 2)));
            EXPECT_EQ(image.pixel(top), row.arc->rgb());
        }

        // A white window with black text stands for a light desktop. The view is built anew under
        // this palette, so colours picked up during construction are covered as well as those read
        // while painting.
        QPalette light = original;
        light.setColor(QPalette::Window, Qt::white);
        light.setColor(QPalette::WindowText, Qt::black);
        QApplication::setPalette(light);
        std::unique_ptr<QWidget> again(row.make());
        EXPECT_EQ(render(*again), image);
        // Put back before the next row, whose first image must again be drawn under the original
        // palette.
        QApplication::setPalette(original);
    });
}
