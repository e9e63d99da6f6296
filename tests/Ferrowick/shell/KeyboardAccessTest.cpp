// What a keyboard or screen-reader user meets in the main window: every
// stop Tab reaches is in sight, shows that it has the focus and says what it
// is; Tab reaches the sidebar and goes round every page; the sidebar's rows
// are page tabs the keys and assistive technologies can select.

#include "Ferrowick/features/docker/DockerStore.h"
#include "Ferrowick/features/guard/GuardStore.h"
#include "Ferrowick/features/memory/ui/AppGroupGrid.h"
#include "Ferrowick/features/projects/ProjectsStore.h"
#include "Ferrowick/model/PassFeed.h"
#include "Ferrowick/shell/FeatureCatalog.h"
#include "Ferrowick/shell/MainWindow.h"
#include "Ferrowick/shell/Sidebar.h"
#include "ModelBuilders.h"
#include "PassBuilders.h"
#include "SharedModel.h"
#include "SharedWindow.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr quint64 GiB = 1ull << 30;

void showMachine(PassFeed &feed)
{
    Machine s;
    s.memory = ModelBuilders::memory(9 * GiB, 32 * GiB);
    qint32 pid = 4100;
    for (const QString &name : {QStringLiteral("Firefox"), QStringLiteral("Slack"), QStringLiteral("node")}) {
        Core::AppGroup g = ModelBuilders::group(name, GiB / 2 + quint64(pid) * 1000, pid);
        g.startTime = Core::Date::now().addingTimeInterval(-600);
        s.groups << g;
        Core::ProcessSample p;
        p.pid = pid;
        p.name = name;
        p.path = "/usr/bin/" + name;
        p.cwd = QDir::tempPath();
        p.startTime = g.startTime;
        s.processes << p;
        ++pid;
    }
    s.orphans << ModelBuilders::orphan(4102, Core::Date::now().addingTimeInterval(-60));
    setLatest(feed, s, {{3000, 4102, true, false}, {5173, 4101, true, false}},
              {{3000, Core::PortHealth::healthy(200)}, {5173, Core::PortHealth::healthy(200)}});
}

QString nameOf(QWidget *w)
{
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name) : QString();
}

// A control that reads as its value (a combo box on Linux) is named by
// the label that stands for it.
bool namedOnlyByValue(QWidget *w)
{
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
    return a && (a->role() == QAccessible::ComboBox || a->role() == QAccessible::SpinBox) &&
           a->text(QAccessible::Name) == a->text(QAccessible::Value) && a->relations(QAccessible::Label).isEmpty();
}

// The names of what assistive technologies see inside `w`.
QStringList childNames(QWidget *w)
{
    QStringList names;
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
    for (int i = 0; a && i < a->childCount(); ++i)
        names << a->child(i)->text(QAccessible::Name);
    return names;
}

QAccessible::Role roleOf(QWidget *w)
{
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
    return a ? a->role() : QAccessible::NoRole;
}

// Where a widget is in the window, a few points wider for a ring drawn
// outside it, in the pixels of the window's picture.
QRect around(QWidget &window, QWidget *w, qreal dpr)
{
    const QRect r = QRect(w->mapTo(&window, QPoint(0, 0)), w->size()).adjusted(-4, -4, 4, 4) & window.rect();
    return QRect((QPointF(r.topLeft()) * dpr).toPoint(), (QSizeF(r.size()) * dpr).toSize());
}

// One widget Tab gave the focus to, as the user met it then.
struct Stop {
    QPointer<QWidget> widget;
    QString name;
    QAccessible::Role role = QAccessible::NoRole;
    bool inSight = false;
    bool focusShown = false; // the window looked different around it once it had the focus
    bool namedByValue = false;
};

class KeyboardAccess : public SharedModelTest {
protected:
    // The main window on its own, shown, active, with the page of `section`.
    std::unique_ptr<MainWindow> open(Section section)
    {
        sharedWindowState().setSelection(section);
        auto window = std::make_unique<MainWindow>(model(), sharedWindowState());
        window->resize(1200, 820);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return window;
    }

    // Presses Tab (or Shift+Tab) until the focus comes back to where it
    // started; every widget that had it, in order, the start last. Fails if
    // it never comes back.
    static QList<Stop> tabAround(QWidget &window, bool forward = true)
    {
        QList<Stop> stops;
        QWidget *start = QApplication::focusWidget();
        EXPECT_NE(start, nullptr);
        if (!start)
            return stops;
        for (int i = 0; i < 120; ++i) {
            const QImage before = window.grab().toImage();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
            QWidget *now = QApplication::focusWidget();
            if (!now)
                break;
            const QImage after = window.grab().toImage();
            const QRect r = around(window, now, after.devicePixelRatio());
            stops << Stop{now,
                          nameOf(now),
                          roleOf(now),
                          now->isVisible() && !now->visibleRegion().isEmpty(),
                          before.copy(r) != after.copy(r),
                          namedOnlyByValue(now)};
            if (now == start)
                return stops;
        }
        ADD_FAILURE() << "Tab never came back to " << nameOf(start).toStdString();
        return stops;
    }

    void addProjects()
    {
        const QString folder = QDir::tempPath();
        model().get<ProjectsStore>().setCustom(
            {Core::Project(std::nullopt, QStringLiteral("storefront"), Core::Project::Kind::custom, folder,
                           QStringLiteral("npm run dev"), 5173, std::nullopt, QStringLiteral("Manual"))});
    }
};

} // namespace

// On every page, every stop of the Tab chain is a widget the user sees,
// drawn differently with the focus than without, with a role and a name;
// the chain goes through the sidebar and round, both ways.
TEST_F(KeyboardAccess, EveryTabStopIsInSightShowsItsFocusAndSaysWhatItIs)
{
    showMachine(model().passes());
    addProjects();
    model().get<GuardStore>().setQuitRules({{"org.example.Chat", "Chat", 30}, {"org.example.Mail", "Mail", 60}});
    for (const FeatureUi::Page &page : model().get<FeatureCatalog>().pages()) {
        SCOPED_TRACE(page.title.toStdString());
        const auto window = open(page.section);
        if (page.section == Section::docker) { // its list is empty until the engine has been looked for
            ASSERT_TRUE(QTest::qWaitFor([&] { return model().get<DockerStore>().available().has_value(); }, 10000));
        }
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), window->sidebar()->item(page.section)) << "focus at launch";

        // Buttons Tab does not stop at (a field's icons) still say what they are.
        for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
            if (b->isVisible()) {
                EXPECT_FALSE(nameOf(b).trimmed().isEmpty()) << b->metaObject()->className() << " without a name";
            }
        }

        const QList<Stop> stops = tabAround(*window);
        EXPECT_GT(stops.size(), 1);
        int sidebarRows = 0;
        for (const Stop &stop : stops) {
            SCOPED_TRACE(((stop.widget ? stop.widget->metaObject()->className() : "gone") + QStringLiteral(" '") +
                          stop.name + u'\'')
                             .toStdString());
            if (qobject_cast<SidebarItem *>(stop.widget))
                ++sidebarRows;
            EXPECT_TRUE(stop.inSight);
            EXPECT_TRUE(stop.focusShown);
            EXPECT_FALSE(stop.name.trimmed().isEmpty()) << "no name";
            EXPECT_FALSE(stop.namedByValue) << "named only by its value";
            EXPECT_FALSE(stop.role == QAccessible::Client || stop.role == QAccessible::Pane ||
                         stop.role == QAccessible::NoRole || stop.role == QAccessible::Grouping)
                << "no role that says what it is";
        }
        EXPECT_EQ(sidebarRows, 1) << "Tab reaches the sidebar at the selected row only";
        QStringList names;
        for (const Stop &stop : stops)
            names << stop.name;
        const QStringList all = names;
        names.removeDuplicates();
        EXPECT_EQ(names.size(), all.size()) << "two stops of one name: " << all.join(" | ").toStdString();
        EXPECT_GT(tabAround(*window, false).size(), 1);
    }
    model().get<ProjectsStore>().setCustom({});
    model().get<GuardStore>().setQuitRules({});
}

TEST_F(KeyboardAccess, SidebarRowsArePageTabsTheKeysAndAssistiveTechnologiesSelect)
{
    const auto window = open(Section::overview);
    Sidebar *sidebar = window->sidebar();
    SidebarItem *overview = sidebar->item(Section::overview);
    SidebarItem *memory = sidebar->item(Section::memory);
    SidebarItem *vitals = sidebar->item(Section::vitals);

    QAccessibleInterface *row = QAccessible::queryAccessibleInterface(memory);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::PageTab);
    EXPECT_EQ(row->text(QAccessible::Name), "Memory");
    EXPECT_TRUE(row->state().selectable);
    EXPECT_FALSE(row->state().selected);
    EXPECT_FALSE(row->state().checkable);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(overview)->state().selected, true);
    EXPECT_EQ(row->parent()->role(), QAccessible::PageTabList);

    // The arrows move the focus between rows; Return and Space select.
    ASSERT_EQ(QApplication::focusWidget(), overview);
    QTest::keyClick(overview, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), memory);
    EXPECT_EQ(sharedWindowState().selection(), Section::overview);
    QTest::keyClick(memory, Qt::Key_Return);
    EXPECT_EQ(sharedWindowState().selection(), Section::memory);
    EXPECT_TRUE(row->state().selected);
    QTest::keyClick(memory, Qt::Key_Down);
    QTest::keyClick(vitals, Qt::Key_Space);
    EXPECT_EQ(sharedWindowState().selection(), Section::vitals);
    QTest::keyClick(vitals, Qt::Key_Up);
    QTest::keyClick(memory, Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), overview);
    QTest::keyClick(overview, Qt::Key_Up); // nothing above the first row
    EXPECT_EQ(QApplication::focusWidget(), overview);

    // A screen reader's press selects too.
    QAccessibleActionInterface *press = row->actionInterface();
    ASSERT_NE(press, nullptr);
    EXPECT_TRUE(press->actionNames().contains(QAccessibleActionInterface::pressAction()));
    sharedWindowState().setSelection(Section::overview);
    press->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(sharedWindowState().selection(), Section::memory);

    // The memory card says what it shows.
    EXPECT_EQ(nameOf(sidebar->memoryCard()).left(7), "Memory ");
}

// The overview's "Show" buttons each say which page they open.
TEST_F(KeyboardAccess, OverviewShowButtonsAreToldApart)
{
    const auto window = open(Section::overview);
    QStringList names;
    for (QAbstractButton *b : window->page()->findChildren<QAbstractButton *>())
        if (b->text() == "Show")
            names << nameOf(b);
    names.sort();
    EXPECT_EQ(names,
              (QStringList{"Show all containers", "Show all dev caches", "Show all local servers", "Show all memory"}));
}

// The rows of the lists and the Memory page's cards are in the tree that
// assistive technologies read, each by its name, the cards as list items.
TEST_F(KeyboardAccess, RowsAndCardsAreReadByName)
{
    showMachine(model().passes());
    addProjects();
    {
        const auto window = open(Section::memory);
        auto *grid = window->page()->findChild<AppGroupGrid *>();
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(roleOf(grid), QAccessible::List);
        QStringList names = childNames(grid);
        names.sort();
        EXPECT_EQ(names, (QStringList{"Firefox", "Slack", "node"}));
        QAccessibleInterface *grida = QAccessible::queryAccessibleInterface(grid);
        for (int i = 0; i < grida->childCount(); ++i) {
            EXPECT_EQ(grida->child(i)->role(), QAccessible::ListItem);
            EXPECT_TRUE(grida->child(i)->state().focusable);
        }
    }
    for (const auto &[section, list, name] : {std::tuple{Section::localhost, "serverList", ":3000 node"},
                                              {Section::projects, "projectList", "storefront"}}) {
        SCOPED_TRACE(list);
        const auto window = open(section);
        auto *view = window->page()->findChild<QWidget *>(QString::fromLatin1(list));
        ASSERT_NE(view, nullptr);
        EXPECT_FALSE(nameOf(view).isEmpty());
        const QStringList names = childNames(view);
        EXPECT_TRUE(names.contains(QString::fromLatin1(name))) << names.join(" | ").toStdString();
        EXPECT_FALSE(names.contains(QString())) << names.join(" | ").toStdString();
    }
    model().get<ProjectsStore>().setCustom({});
}

// Leaving the Memory page while one of its cards has the focus takes the
// focus along to the sidebar and nothing of the page hears of it after.
TEST_F(KeyboardAccess, LeavingThePageFromAFocusedCard)
{
    showMachine(model().passes());
    const auto window = open(Section::memory);
    auto *grid = window->page()->findChild<AppGroupGrid *>();
    ASSERT_NE(grid, nullptr);
    grid->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(grid->isAncestorOf(QApplication::focusWidget()));
    sharedWindowState().setSelection(Section::overview);
    EXPECT_EQ(QApplication::focusWidget(), window->sidebar()->item(Section::overview));
}
