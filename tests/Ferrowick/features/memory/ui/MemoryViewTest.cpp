#include "Ferrowick/features/guard/GuardStore.h"
#include "Ferrowick/features/memory/ui/AppGroupGrid.h"
#include "Ferrowick/features/memory/ui/MemoryView.h"
#include "Ferrowick/features/memory/ui/OrphanList.h"
#include "Ferrowick/features/memory/ui/SegmentedPicker.h"
#include "Ferrowick/features/memory/ui/UnavailableView.h"
#include "Ferrowick/ui/CannotOpen.h"
#include "Ferrowick/ui/MemoryRing.h"
#include "SharedModel.h"
#include "common/Table.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace ModelBuilders;
using Filter = MemoryView::Filter;

namespace {

constexpr quint64 GiB = 1024ull * 1024 * 1024;

QStringList names(const QList<Core::AppGroup> &groups)
{
    QStringList out;
    for (const auto &g : groups)
        out << g.name;
    return out;
}

// What the page did to other programs, and the alert it would have shown.
struct Recorder {
    QList<QPair<QString, bool>> quits; // group name, force
    QList<QList<ProcessControl::Target>> kills;
    QList<QString> asked;
    std::function<void(bool)> answer;
    QStringList revealed;

    MemoryView::Actions actions()
    {
        MemoryView::Actions a;
        a.quit = [this](const Core::AppGroup &g, bool force) { quits.append({g.name, force}); };
        a.killOrphans = [this](const QList<ProcessControl::Target> &t) { kills << t; };
        a.confirmForceQuit = [this](QWidget *, const Core::AppGroup &g, std::function<void(bool)> done) {
            asked << g.name;
            answer = std::move(done);
        };
        a.reveal = [this](const QString &path) { revealed << path; };
        return a;
    }
};

class MemoryPage : public SharedModelTest {
protected:
    void SetUp() override
    {
        SharedModelTest::SetUp();
        model().guardStore().setLeaking({});
    }
    void TearDown() override
    {
        model().guardStore().setLeaking({});
        SharedModelTest::TearDown();
    }

    void show(Snapshot s)
    {
        model().setSnapshot(s);
        if (!view) {
            view = std::make_unique<MemoryView>(model(), recorder.actions());
            view->resize(1000, 800);
            view->show();
            QApplication::processEvents();
        }
    }
    static Snapshot with(QList<Core::AppGroup> groups, quint64 unknown = 0, QList<Core::Orphan> orphans = {})
    {
        Snapshot s = Snapshot::empty(Core::Date::now());
        s.memory.total = 16 * GiB;
        s.memory.used = 8 * GiB;
        s.groups = groups;
        s.unknownFootprint = unknown;
        s.orphans = orphans;
        return s;
    }
    void enterGrid()
    {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(view->grid(), &enter);
    }
    void leaveGrid()
    {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(view->grid(), &leave);
    }
    bool shows(QWidget *w) const { return w->isVisibleTo(view.get()); }

    Recorder recorder;
    std::unique_ptr<MemoryView> view;
};

} // namespace

// --- Rules ---

TEST(MemoryViewRules, FiltersInTheirOrderWithTheirTitles)
{
    QStringList titles;
    for (Filter f : MemoryView::allFilters())
        titles << MemoryView::rawValue(f);
    EXPECT_EQ(titles, (QStringList{"All", "High", "Medium", "Low", "Orphans"}));
}

TEST(MemoryViewRules, MatchesByWeightAndName)
{
    struct Row {
        const char *name;
        quint64 footprint;
        Filter filter;
        QString search;
        bool matches;
    };
    TestTable::forEach<Row>(
        {
            {"no footprint is never shown", 0, Filter::all, "", false},
            {"no footprint, low", 0, Filter::low, "", false},
            {"no footprint, orphans", 0, Filter::orphans, "", false},
            {"2^30 is high", 1'073'741'824, Filter::high, "", true},
            {"2^30 is not medium", 1'073'741'824, Filter::medium, "", false},
            {"250 MiB is medium", 262'144'000, Filter::medium, "", true},
            {"250 MiB is not low", 262'144'000, Filter::low, "", false},
            {"one byte less is low", 262'143'999, Filter::low, "", true},
            {"one byte less is not medium", 262'143'999, Filter::medium, "", false},
            {"below 2^30 is not high", 1'073'741'823, Filter::high, "", false},
            {"orphans pass like all", 5, Filter::orphans, "", true},
            {"lower case finds capitals", 5, Filter::all, "visual", true},
            {"substring", 5, Filter::all, "Studio C", true},
            {"a space matches a name with one", 5, Filter::all, " ", true},
            {"untrimmed search", 5, Filter::all, "Code ", false},
            {"no match", 5, Filter::all, "firefox", false},
        },
        [](const Row &r) {
            Core::AppGroup g = group("Visual Studio Code", r.footprint);
            EXPECT_EQ(MemoryView::matches(g, r.filter, r.search), r.matches);
        });
    // A single space does not match a name without one.
    EXPECT_FALSE(MemoryView::matches(group("Firefox", 5), Filter::all, " "));
}

TEST(MemoryViewRules, BucketsAreEighthsOfADoubling)
{
    struct Row {
        quint64 footprint;
        int bucket;
    };
    TestTable::forEach<Row>({{545'259'520, 232},
                             {566'231'040, 232},
                             {524'288'000, 231},
                             {1'073'741'824, 240},
                             {1'170'923'761, 240},
                             {1'170'923'762, 241},
                             {1, 0},
                             {0, 0}},
                            [](const Row &r) { EXPECT_EQ(MemoryView::bucket(r.footprint), r.bucket); });
}

TEST(MemoryViewRules, DefaultOrderIsBucketThenNaturalName)
{
    struct Row {
        const char *name;
        QList<Core::AppGroup> groups;
        QStringList expected;
    };
    Core::AppGroup sameA = group("Same", 545'259'520);
    sameA.key = "/a";
    Core::AppGroup sameB = group("same", 566'231'040);
    sameB.key = "/b";
    TestTable::forEach<Row>(
        {
            {"one bucket by name, the smaller bucket after",
             {group("Zed", 524'288'000), group("Beta", 566'231'040), group("Alpha", 545'259'520)},
             {"Alpha", "Beta", "Zed"}},
            {"larger buckets first", {group("A", 1'073'741'824), group("B", 1'170'923'762)}, {"B", "A"}},
            {"numbers by value", {group("App 10", 545'259'520), group("App 2", 545'259'520)}, {"App 2", "App 10"}},
            {"case ignored", {group("beta", 545'259'520), group("Alpha", 545'259'520)}, {"Alpha", "beta"}},
            {"leading zeros are the same number", {group("v010", 545'259'520), group("v9", 545'259'520)},
             {"v9", "v010"}},
            {"equal names keep snapshot order", {sameB, sameA}, {"same", "Same"}},
            {"empty", {}, {}},
        },
        [](const Row &r) { EXPECT_EQ(names(MemoryView::ordered(r.groups, std::nullopt)), r.expected); });
    const auto kept = MemoryView::ordered({sameB, sameA}, std::nullopt);
    EXPECT_EQ(kept[0].key, "/b");
}

TEST(MemoryViewRules, FrozenOrderKeepsPlacesAndAppendsNewcomers)
{
    const QList<Core::AppGroup> now{group("a", 1), group("b", 9 * GiB), group("c", 2), group("d", 5 * GiB)};
    // Frozen when b, a and a gone group x were shown; a listed twice.
    const QStringList frozen{"/opt/b", "/opt/x", "/opt/a", "/opt/b"};
    EXPECT_EQ(names(MemoryView::ordered(now, frozen)), (QStringList{"b", "a", "c", "d"}));
    EXPECT_EQ(names(MemoryView::ordered(now, QStringList{})), (QStringList{"a", "b", "c", "d"}));
}

TEST(MemoryViewRules, Texts)
{
    Core::MemoryStats m;
    m.total = 16 * GiB;
    m.used = 95 * GiB / 10;
    EXPECT_EQ(MemoryView::usageText(m), "9.5 GB of 16.0 GB in use");
    EXPECT_EQ(MemoryView::pressureText(Core::PressureLevel::warning), "Memory pressure: Warning");
    EXPECT_EQ(MemoryView::orphanTooltip(1), "1 orphan process");
    EXPECT_EQ(MemoryView::orphanTooltip(3), "3 orphan processes");
    EXPECT_EQ(MemoryView::emptyTitle(Filter::all), "No apps");
    EXPECT_EQ(MemoryView::emptyTitle(Filter::high), "No high-memory apps");
    EXPECT_EQ(MemoryView::emptyTitle(Filter::medium), "No medium-memory apps");
    EXPECT_EQ(MemoryView::emptyTitle(Filter::low), "No low-memory apps");
    EXPECT_EQ(MemoryView::systemText(3 * GiB / 2), "System & other users: 1.5 GB");
}

TEST(MemoryViewRules, LeakingByBundleIdElseHistoryKey)
{
    Core::AppGroup withId = group("Editor", 5);
    withId.bundleID = "dev.example.Editor";
    const Core::AppGroup plain = group("node", 5);
    const QHash<QString, double> leaking{{"dev.example.Editor", 2e9}, {"/opt/node", 1e9}};
    EXPECT_TRUE(MemoryView::isLeaking(withId, leaking));
    EXPECT_TRUE(MemoryView::isLeaking(plain, leaking));
    withId.bundleID = "dev.example.Other";
    EXPECT_FALSE(MemoryView::isLeaking(withId, leaking));
    EXPECT_FALSE(MemoryView::isLeaking(plain, {}));
}

// --- The page ---

TEST_F(MemoryPage, EmptyStatesSayWhatIsMissing)
{
    show(with({}));
    EXPECT_TRUE(shows(view->emptyView()));
    EXPECT_FALSE(shows(view->grid()));
    EXPECT_EQ(view->emptyView()->title(), "No apps");
    EXPECT_EQ(view->emptyView()->symbol(), "memorychip");
    EXPECT_TRUE(view->emptyView()->description().isEmpty());

    show(with({group("Small", 1000)}));
    view->setFilter(Filter::high);
    EXPECT_EQ(view->emptyView()->title(), "No high-memory apps");

    view->searchField()->setText("zzz"); // typing into the field filters
    EXPECT_EQ(view->search(), "zzz");
    EXPECT_EQ(view->emptyView()->title(), UnavailableView::searchTitle("zzz"));
    EXPECT_EQ(view->emptyView()->symbol(), "magnifyingglass");

    view->setSearch("");
    view->filterPicker()->segment(4)->click();
    EXPECT_EQ(view->filter(), Filter::orphans);
    EXPECT_TRUE(shows(view->orphanList()));
    EXPECT_FALSE(shows(view->emptyView()));
    EXPECT_TRUE(shows(view->orphanList()->emptyView()));
    EXPECT_EQ(view->orphanList()->emptyView()->title(), "No orphans");
    EXPECT_EQ(view->orphanList()->emptyView()->description(),
              "Dev processes whose terminal or editor has closed will appear here.");
}

TEST_F(MemoryPage, HeaderBadgeAndSystemLine)
{
    Snapshot s = with({group("Editor", 2 * GiB)}, 0);
    s.memory.pressure = Core::PressureLevel::critical;
    s.memory.wired = GiB;
    show(s);
    EXPECT_EQ(view->usageLabel()->text(), "8.0 GB of 16.0 GB in use");
    EXPECT_EQ(view->pressureLabel()->text(), "Memory pressure: Critical");
    EXPECT_EQ(view->figureLabel(1)->text(), "1 GB");
    EXPECT_EQ(view->ring()->stats(), s.memory);
    EXPECT_FALSE(shows(view->orphanBadge()));
    EXPECT_FALSE(shows(view->systemLabel()));

    show(with({group("Editor", 2 * GiB)}, 3 * GiB / 2, {orphan(4242)}));
    EXPECT_TRUE(shows(view->orphanBadge()));
    EXPECT_EQ(view->orphanBadge()->text(), "1");
    EXPECT_EQ(view->orphanBadge()->toolTip(), "1 orphan process");
    EXPECT_TRUE(shows(view->systemLabel()));
    EXPECT_EQ(view->systemLabel()->text(), "System & other users: 1.5 GB");

    view->setFilter(Filter::orphans); // the orphans tab shows no system line and ignores the search
    view->setSearch("nothing like it");
    EXPECT_FALSE(shows(view->systemLabel()));
    EXPECT_EQ(view->orphanList()->rows().size(), 1);
}

TEST_F(MemoryPage, CardsSurviveANewPassAndFollowIt)
{
    show(with({group("Editor", 2 * GiB, 10), group("Browser", GiB, 11)}));
    AppGroupCard *editor = view->grid()->card("/opt/Editor");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(view->grid()->keys(), (QStringList{"/opt/Editor", "/opt/Browser"}));

    show(with({group("Editor", 3 * GiB, 10), group("Browser", GiB, 11), group("Shell", 500'000'000, 12)}));
    EXPECT_EQ(view->grid()->card("/opt/Editor"), editor); // the same widget, refreshed
    EXPECT_EQ(editor->group().footprint, 3 * GiB);
    EXPECT_EQ(editor->captionParts().first(), "3 GB");

    show(with({group("Browser", GiB, 11)}));
    EXPECT_EQ(view->grid()->card("/opt/Editor"), nullptr);
    EXPECT_EQ(view->grid()->keys(), QStringList{"/opt/Browser"});
}

TEST_F(MemoryPage, OrderFreezesWhileThePointerIsOverTheGrid)
{
    show(with({group("Editor", 2 * GiB), group("Browser", GiB)}));
    enterGrid();
    ASSERT_TRUE(view->frozenOrder());
    EXPECT_EQ(*view->frozenOrder(), (QStringList{"/opt/Editor", "/opt/Browser"}));

    // The browser outgrows the editor and a newcomer arrives: nothing moves.
    show(with({group("Editor", 2 * GiB), group("Browser", 4 * GiB), group("Zoo", 8 * GiB)}));
    EXPECT_EQ(view->grid()->keys(), (QStringList{"/opt/Editor", "/opt/Browser", "/opt/Zoo"}));
    view->setSearch("o"); // a search keeps the frozen places too
    EXPECT_EQ(view->grid()->keys(), (QStringList{"/opt/Editor", "/opt/Browser", "/opt/Zoo"}));

    leaveGrid();
    EXPECT_FALSE(view->frozenOrder());
    EXPECT_EQ(view->grid()->keys(), (QStringList{"/opt/Zoo", "/opt/Browser", "/opt/Editor"}));
}

TEST_F(MemoryPage, QuitAtOnceForceQuitOnlyThroughTheAlert)
{
    Core::AppGroup editor = group("Editor", 2 * GiB, 10);
    show(with({editor}));
    AppGroupCard *card = view->grid()->card(editor.key);
    ASSERT_NE(card, nullptr);

    card->quitButton()->click();
    EXPECT_EQ(recorder.quits, (QList<QPair<QString, bool>>{{"Editor", false}}));

    card->forceQuitButton()->click();
    EXPECT_EQ(recorder.asked, QList<QString>{"Editor"});
    ASSERT_TRUE(view->confirmForce());
    EXPECT_EQ(view->confirmForce()->key, editor.key);
    EXPECT_EQ(recorder.quits.size(), 1); // nothing before the answer
    recorder.answer(false);              // cancelled
    EXPECT_FALSE(view->confirmForce());
    EXPECT_EQ(recorder.quits.size(), 1);

    card->forceQuitButton()->click();
    recorder.answer(true); // "Force Quit"
    EXPECT_FALSE(view->confirmForce());
    EXPECT_EQ(recorder.quits, (QList<QPair<QString, bool>>{{"Editor", false}, {"Editor", true}}));
}

// With no file manager and no folder opener, "Show in File Manager" says so
// over the page with the path to copy, instead of doing nothing.
TEST_F(MemoryPage, AFolderNothingOpensIsShownToCopy)
{
    Core::AppGroup editor = group("Editor", 2 * GiB, 10);
    editor.bundlePath = "/opt/Editor";
    model().setSnapshot(with({editor}));
    MemoryView::Actions actions = recorder.actions();
    actions.reveal = nullptr; // the page's own
    QStringList tried;
    actions.openFolder = [&](const QUrl &url) {
        tried << url.toLocalFile();
        return false;
    };
    MemoryView page(model(), actions);
    page.resize(1000, 800);
    page.show();
    AppGroupCard *card = page.grid()->card(editor.key);
    ASSERT_NE(card, nullptr);
    std::unique_ptr<QMenu> menu(card->makeContextMenu());
    menu->actions()[3]->trigger(); // "Show in File Manager"

    QMessageBox *box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (box = page.findChild<QMessageBox *>("cannotOpen")); }));
    EXPECT_EQ(box->text(), noFileManagerSentence);
    auto *target = box->findChild<QLabel *>("qt_msgbox_informativelabel");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->text(), "/opt/Editor");
    EXPECT_EQ(tried, QStringList{"/opt"});
}

TEST_F(MemoryPage, LeakStateMarksTheCard)
{
    Core::AppGroup editor = group("Editor", 2 * GiB, 10);
    editor.bundleID = "dev.example.Editor";
    show(with({editor, group("Browser", GiB, 11)}));
    EXPECT_FALSE(view->grid()->card(editor.key)->leaking());
    model().guardStore().setLeaking({{"dev.example.Editor", 2e9}});
    EXPECT_TRUE(view->grid()->card(editor.key)->leaking());
    EXPECT_TRUE(view->grid()->card(editor.key)->captionParts().contains("Leaking"));
    EXPECT_FALSE(view->grid()->card("/opt/Browser")->leaking());
}

// Rounded column edges give the cards of a row widths a point apart: each
// size's shadow is blurred once, not again at every repaint.
TEST_F(MemoryPage, CardShadowsAreBlurredOncePerSize)
{
    QList<Core::AppGroup> some;
    for (int i = 0; i < 6; ++i)
        some << group(QStringLiteral("app%1").arg(i), quint64(60 - i) << 22, 1000 + i);
    show(with(some));
    AppGroupGrid *grid = view->grid();
    grid->resize(3 * AppGroupGrid::minColumnWidth + 2 * AppGroupGrid::spacing + 1, grid->height());
    QSet<int> widths;
    for (const Core::AppGroup &g : some)
        if (grid->card(g.key))
            widths.insert(grid->card(g.key)->width());
    ASSERT_GT(widths.size(), 1);
    const int before = grid->shadowRenders();
    grid->repaint();
    const int first = grid->shadowRenders();
    EXPECT_LE(first - before, widths.size());
    for (int i = 0; i < 3; ++i)
        grid->repaint();
    EXPECT_EQ(grid->shadowRenders(), first);
}

TEST_F(MemoryPage, OnlyCardsInViewAreBuilt)
{
    QList<Core::AppGroup> many;
    for (int i = 0; i < 300; ++i)
        many << group(QStringLiteral("app%1").arg(i, 3, 10, QLatin1Char('0')), quint64(300 - i) << 22, 1000 + i);
    show(with(many));
    const qsizetype built = view->grid()->builtCount();
    EXPECT_GT(built, 0);
    EXPECT_LT(built, 100);
    // Scrolling to the end builds the last cards.
    view->scrollArea()->verticalScrollBar()->setValue(view->scrollArea()->verticalScrollBar()->maximum());
    EXPECT_NE(view->grid()->card(many.last().key), nullptr);
}
