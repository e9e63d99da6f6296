/*
 * Checks the Docker page by driving it over a store whose docker and brew commands are answered by
 * fake tools with recorded or hand-written output. A test refreshes the store, acts on the list, a
 * row button, the detail pane or a menu, and then looks at both ends: what the widgets show and
 * which command lines the tools received. Commands finish asynchronously, so tests wait for a
 * number of runs or for the store's busy set to empty before they go on. The remaining tests call
 * static helpers that turn a container or brew service into text, symbols and groups, and need no
 * page at all.
 */
#include "Ferrowick/features/docker/ui/DockerView.h"

#include "../StoreFixture.h"
#include "Ferrowick/features/docker/ui/BrewRow.h"
#include "Ferrowick/features/docker/ui/ContainerDetail.h"
#include "Ferrowick/features/docker/ui/ContainerRow.h"
#include "Ferrowick/features/docker/ui/DockerCommands.h"
#include "Ferrowick/features/docker/ui/DockerWidgets.h"
#include "Ferrowick/ui/ContentUnavailableView.h"
#include "Ferrowick/ui/LogView.h"
#include "Ferrowick/ui/Spinner.h"
#include "Ferrowick/ui/Theme.h"
#include "Ferrowick/ui/ToggleSwitch.h"
#include "common/Table.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The page over a store of recorded containers.
struct ViewFixture : StoreFixture {
    // The view works on the store of the base fixture, so it must not outlive it. Members of a
    // derived class go before those of its base, and the destructor resets the view even before
    // that.
    std::unique_ptr<DockerView> view;

    ViewFixture() { view = std::make_unique<DockerView>(*store); }
    ~ViewFixture() { view.reset(); }

    // Visibility is set before the refresh because it decides whether Homebrew's services are
    // listed as well. The default of false also turns the page hidden again after an earlier
    // refresh(true).
    void refresh(bool visible = false)
    {
        store->setVisible(visible);
        awaitTask(store->refresh(false));
    }
    // Reads the key kept in the user role of each item, in list order. The prefix tells the kind
    // of row: "c:" plus an ID is a container, "group:" plus a name is a project header, and
    // "brew:" is a service.
    QStringList keys() const
    {
        QStringList out;
        for (int i = 0; i < view->list()->count(); ++i)
            out << view->list()->item(i)->data(Qt::UserRole).toString();
        return out;
    }
    // Goes through the list's current item and not through the store, so the view's own selection
    // handling is exercised. Refresh first: the name is looked up among the containers the store
    // has loaded, and the item must already be in the list.
    void select(const QString &name)
    {
        const Core::Container c = container(name);
        view->list()->setCurrentItem(view->item("c:" + c.id));
    }
    // Waits until the stand-in docker has been run `count` times with `first`.
    // Each run is a script, slow on a loaded machine: the wait is long but
    // ends as soon as the run is seen.
    bool waitForRuns(const QString &first, qsizetype count)
    {
        // The count is a running total for the whole fixture, not the number of new runs: after
        // two log loads, the next one is awaited with 3.
        return QTest::qWaitFor([&] { return runs(kDocker, first) >= count; }, 30000);
    }
};

// Builds a container by hand for the tests that need no engine. The ID equals the name, no project
// means standalone, and image, health, ports and usage stay at their defaults until the caller
// sets them.
Core::Container make(const QString &name, std::optional<QString> project, const QString &state = "running")
{
    Core::Container c;
    c.id = name;
    c.name = name;
    c.project = std::move(project);
    c.state = state;
    return c;
}

// Writes separators as "---" so that one list comparison checks both the entries and where the
// dividing lines fall.
QStringList texts(const QMenu *menu)
{
    QStringList out;
    for (const QAction *a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("---") : a->text());
    return out;
}

} // namespace

// Character codes put "Zeta" before "alpha", since Z is 90 and a is 97. The "~tilde" row shows
// that the last place of Standalone is a rule and not a result of sorting: ~ is 126, so plain
// sorting would put it after the S.
TEST(DockerView, GroupsPutStandaloneLastAndOrderTheRestByCharacterCodes)
{
    struct Row {
        const char *name;
        QList<Core::Container> containers;
        QStringList groups;
    };
    TestTable::forEach<Row>(
        {
            {"none", {}, {}},
            {"projects and standalone",
             {make("a", "web"), make("b", std::nullopt), make("c", "api"), make("d", std::nullopt)},
             {"api", "web", "Standalone"}},
            {"upper case first", {make("a", "alpha"), make("b", "Zeta")}, {"Zeta", "alpha"}},
            {"a project named Standalone joins the standalone group",
             {make("a", "Standalone"), make("b", std::nullopt), make("c", "~tilde")},
             {"~tilde", "Standalone"}},
        },
        [](const Row &row) { EXPECT_EQ(DockerView::groups(row.containers), row.groups); });
}

// Until a refresh has given an answer the page must not claim that Docker is missing, so an empty
// list is expected and not the unavailable view.
TEST(DockerView, BeforeTheFirstRefreshTheListIsEmptyAndNothingIsSelected)
{
    ViewFixture f;
    EXPECT_FALSE(f.view->showsUnavailable());
    EXPECT_EQ(f.view->list()->count(), 0);
    EXPECT_EQ(f.view->detail(), nullptr);
}

// Each block has its own fixture, so a changed reply or a removed tool in one case cannot reach
// the next.
TEST(DockerView, TheUnavailableViewOnlyWhenDockerIsUnavailableAndHomebrewEmpty)
{
    {
        SCOPED_TRACE("installed, engine down, page hidden: no Homebrew list");
        ViewFixture f;
        f.tools.engineUp(false);
        f.refresh();
        // This is an assertion that ends the test, because the lines after it read the title,
        // description and button of the unavailable view.
        ASSERT_TRUE(f.view->showsUnavailable());
        EXPECT_EQ(f.view->unavailableView()->title(), "Docker isn't running");
        EXPECT_EQ(f.view->unavailableView()->description(), "Start Docker to see your containers and databases.");
        EXPECT_EQ(f.view->unavailableView()->actionButton()->text(), "Start Docker");

        SCOPED_TRACE("the page on screen brings Homebrew's list: the split view with the status row");
        // The engine is still down here. What changes the page is that Homebrew now has rows to
        // show, and Docker's state shrinks to the "status:down" row above them.
        f.refresh(true);
        EXPECT_FALSE(f.view->showsUnavailable());
        EXPECT_EQ(f.keys(),
                  (QStringList{"status:down", "brewHeader", "brew:postgresql@16", "brew:redis", "brew:unbound"}));
    }
    {
        SCOPED_TRACE("not installed");
        ViewFixture f;
        f.tools.removeTool(kDocker);
        DockerStore::Environment env;
        env.client = f.tools.clientEnvironment();
        // A second store and view are made after docker was removed, because the fixture's own
        // were built while it was still there. The store is declared before the view so that it is
        // destroyed after it.
        DockerStore bare(env);
        DockerView view(bare);
        awaitTask(bare.refresh(false));
        ASSERT_TRUE(view.showsUnavailable());
        EXPECT_EQ(view.unavailableView()->title(), "Docker isn't installed");
        EXPECT_EQ(view.unavailableView()->description(),
                  "Install Docker Desktop, OrbStack or Colima to manage containers here.");
        EXPECT_EQ(view.unavailableView()->actionButton()->text(), "Get Docker Desktop");
    }
    {
        SCOPED_TRACE("a refusing engine shows its own words");
        ViewFixture f;
        // Swaps the recorded answer to "version" for one in which the engine refuses, so docker is
        // installed but cannot be used.
        f.tools.recorded("version", "version-denied");
        f.refresh();
        ASSERT_TRUE(f.view->showsUnavailable());
        EXPECT_TRUE(f.view->unavailableView()->detail().startsWith("permission denied while trying to connect"));
    }
    {
        SCOPED_TRACE("an engine with no containers");
        ViewFixture f;
        // Empty output from ps is a valid answer from a working engine. It leads to a status row
        // in the list, and the hidden page adds no Homebrew rows below it.
        f.tools.reply(kDocker, "ps", "");
        f.refresh();
        EXPECT_FALSE(f.view->showsUnavailable());
        EXPECT_EQ(f.keys(), QStringList{"status:empty"});
    }
}

TEST(DockerView, ListsGroupsWithStandaloneLastThenHomebrew)
{
    ViewFixture f;
    f.refresh(true);
    EXPECT_EQ(f.keys(), (QStringList{"group:api", "c:3f2a1b9c8d7e", "c:7c4e2d1a0b9f", "group:web", "c:b7e8f9a0c1d2",
                                     "c:a1b2c3d4e5f6", "group:Standalone", "c:c9d8e7f6a5b4", "c:d0e1f2a3b4c5",
                                     "brewHeader", "brew:postgresql@16", "brew:redis", "brew:unbound"}));
    // Only containers can be selected.
    for (int i = 0; i < f.view->list()->count(); ++i) {
        const QListWidgetItem *it = f.view->list()->item(i);
        // Comparing the two conditions for equality checks both directions: container rows must be
        // selectable, and headers and brew rows must not be.
        EXPECT_EQ(bool(it->flags() & Qt::ItemIsSelectable), it->data(Qt::UserRole).toString().startsWith("c:"));
    }
    // Compose buttons on projects only.
    const auto buttons = [&](const QString &group) {
        // The titles come in the order of the child widgets, Stop All before Start All. The next
        // test relies on this when it clicks the first button.
        QStringList titles;
        for (auto *b : f.view->rowWidget("group:" + group)->findChildren<QAbstractButton *>())
            titles << b->text();
        return titles;
    };
    EXPECT_EQ(buttons("api"), (QStringList{"Stop All", "Start All"}));
    EXPECT_TRUE(buttons("Standalone").isEmpty());
}

TEST(DockerView, ComposeButtonsAreDisabledWhileTheirProjectIsBusy)
{
    ViewFixture f;
    f.refresh();
    // Finds the buttons anew at each call, so no pointer to one is held across the wait for the
    // command.
    const auto group = [&](const QString &name) {
        return f.view->rowWidget("group:" + name)->findChildren<QAbstractButton *>();
    };
    // No event loop runs between this click and the checks below it, so the project has to be
    // marked busy within the click itself. Busy is kept per project, which is why the buttons of
    // "api" stay enabled.
    group("web").first()->click(); // Stop All
    for (auto *b : group("web"))
        EXPECT_FALSE(b->isEnabled());
    for (auto *b : group("api"))
        EXPECT_TRUE(b->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.store->busy().isEmpty(); }, 10000));
    // Comparing the whole list of calls also shows that one click ran compose just once, and with
    // the project name given by -p.
    EXPECT_EQ(f.tools.callsOf(kDocker, "compose"), (QList<QStringList>{{"compose", "-p", "web", "stop"}}));
    for (auto *b : group("web"))
        EXPECT_TRUE(b->isEnabled());
}

TEST(DockerView, SelectingAContainerLoadsItsLogs)
{
    ViewFixture f;
    f.refresh();
    f.select("api-db-1");
    EXPECT_EQ(f.store->selectedID(), "3f2a1b9c8d7e");
    ASSERT_NE(f.view->detail(), nullptr);
    // The recorded log of this container has four lines. They arrive after the selection has
    // returned, hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.view->detail()->logView()->lines().size() == 4; }, 10000));
    EXPECT_EQ(f.runs(kDocker, "logs"), 1);

    f.select("mailpit");
    ASSERT_TRUE(f.waitForRuns("logs", 2));
    // Coming back to a container that was shown before loads its logs again: the totals go 1, 2,
    // 3. The ID is the last argument of the command, which tells whose logs were asked for.
    f.select("api-db-1");
    ASSERT_TRUE(f.waitForRuns("logs", 3));
    EXPECT_EQ(f.tools.callsOf(kDocker, "logs").last().last(), "3f2a1b9c8d7e");

    // Clearing the selection loads nothing and keeps the lines.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.store->logs().size() == 4; }, 10000));
    // The wait above is needed before clearing. Without the four lines in place first, the later
    // check that they are kept would prove nothing.
    f.view->list()->clearSelection();
    EXPECT_EQ(f.store->selectedID(), std::nullopt);
    EXPECT_EQ(f.view->detail(), nullptr);
    EXPECT_EQ(f.store->logs().size(), 4);
    EXPECT_EQ(f.runs(kDocker, "logs"), 3);

    // The reload button asks again for the shown container.
    f.select("api-db-1");
    // Choosing the container again after clearing counts as a new selection and makes the fourth
    // load. It has to be seen first, so that the fifth can be put down to the reload button.
    ASSERT_TRUE(f.waitForRuns("logs", 4));
    f.view->detail()->reloadButton()->click();
    ASSERT_TRUE(f.waitForRuns("logs", 5));
}

TEST(DockerView, ASelectionWhoseContainerGoesAwayWaitsForItToComeBack)
{
    ViewFixture f;
    f.refresh();
    f.select("mailpit");
    const QByteArray all = FakeTools::read(FERROWICK_FIXTURES "/docker/cli-28.2.2/ps.out");
    QByteArray without;
    // The recorded output holds one JSON object per line, so leaving out a line removes one
    // container. The quotes in the search text make it match the whole value "mailpit" and not a
    // part of a longer name.
    for (const QByteArray &line : all.split('\n'))
        if (!line.contains("\"mailpit\""))
            without += line + "\n";
    f.tools.reply(kDocker, "ps", without);
    f.refresh();
    // The view drops the detail pane while the store keeps the selected ID. That remembered ID is
    // what lets the later refresh select the container again without any input.
    EXPECT_EQ(f.view->detail(), nullptr);
    EXPECT_EQ(f.store->selectedID(), "c9d8e7f6a5b4");
    // Puts the full recorded list back, so the container returns under the same ID.
    f.tools.recorded("ps", "ps");
    f.refresh();
    ASSERT_NE(f.view->detail(), nullptr);
    EXPECT_EQ(f.view->detail()->container().name, "mailpit");
    EXPECT_TRUE(f.view->item("c:c9d8e7f6a5b4")->isSelected());
}

TEST(DockerView, SpaceStopsARunningContainerAndStartsAnyOther)
{
    ViewFixture f;
    f.refresh();
    QTest::keyClick(f.view->list(), Qt::Key_Space); // nothing selected: passed on
    EXPECT_EQ(f.runs(kDocker, "stop") + f.runs(kDocker, "unpause"), 0);

    // A running container gets "stop", while the paused one below gets "unpause": for a paused
    // container that is what starting means.
    f.select("api-db-1");
    QTest::keyClick(f.view->list(), Qt::Key_Space);
    ASSERT_TRUE(f.waitForRuns("stop", 1));
    EXPECT_EQ(f.tools.callsOf(kDocker, "stop").first().last(), "3f2a1b9c8d7e");

    f.select("web-cache-1"); // paused
    QTest::keyClick(f.view->list(), Qt::Key_Space);
    ASSERT_TRUE(f.waitForRuns("unpause", 1));
    // Lets the command finish before the fixture and its store are destroyed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.store->busy().isEmpty(); }, 10000));
}

TEST(DockerView, TheContextMenuFollowsTheContainersState)
{
    ViewFixture f;
    f.refresh();
    // The caller owns the returned menu, so it is held in a unique_ptr. A running container gets
    // one Open entry for each of its two ports; a paused one gets neither those nor Restart.
    std::unique_ptr<QMenu> running(f.view->contextMenu(f.container("api-server-1")));
    EXPECT_EQ(texts(running.get()),
              (QStringList{"Stop", "Restart", "Open localhost:3000", "Open localhost:9229", "---", "Copy ID"}));
    std::unique_ptr<QMenu> paused(f.view->contextMenu(f.container("web-cache-1")));
    EXPECT_EQ(texts(paused.get()), (QStringList{"Start", "---", "Copy ID"}));
    // Actions are picked by position: Copy ID is last and Start is first, as the text comparison
    // just above has confirmed.
    paused->actions().last()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "b7e8f9a0c1d2");
    paused->actions().first()->trigger();
    ASSERT_TRUE(f.waitForRuns("unpause", 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.store->busy().isEmpty(); }, 10000));
}

TEST(DockerView, AFailureShowsAnAlertUntilDismissed)
{
    ViewFixture f;
    // The markup in the message is deliberate input: it must appear as typed. A label left to
    // detect the format itself could render the tags as bold text and lose them.
    f.store->setError(QStringLiteral("Error response from daemon: <b>No such container</b>"));
    QMessageBox *alert = f.view->alert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->text(), "Docker Command Failed");
    // This is the object name Qt gives the informative text label inside a QMessageBox, which has
    // no public accessor for that label.
    auto *message = alert->findChild<QLabel *>("qt_msgbox_informativelabel");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->textFormat(), Qt::PlainText);
    EXPECT_EQ(message->text(), "Error response from daemon: <b>No such container</b>");
    // Closing the alert is what clears the store's error. The rejection further down must do the
    // same, since pressing Escape takes that way.
    alert->button(QMessageBox::Ok)->click();
    EXPECT_EQ(f.store->error(), std::nullopt);
    // An empty message is still a failure to show.
    f.store->setError(QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.view->alert() && f.view->alert()->isVisible(); }, 10000));
    f.view->alert()->reject();
    EXPECT_EQ(f.store->error(), std::nullopt);
}

TEST(DockerView, TheBrewSwitchGivesWayToASpinnerWhileItWorks)
{
    ViewFixture f;
    f.refresh(true);
    // The "brew:" prefix of the key tells which row class to expect. The pointer is used again
    // after the command has finished, so the view has to update this row in place.
    auto *row = static_cast<BrewRow *>(f.view->rowWidget("brew:postgresql@16"));
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->toggle()->isChecked());
    EXPECT_FALSE(row->toggle()->isHidden());
    EXPECT_TRUE(row->spinner()->isHidden());
    // Clicking sends a request, and the switch goes on showing the state the store reports.
    // isHidden() asks whether the widget itself was hidden and, unlike isVisible(), does not
    // depend on the page being on screen.
    row->toggle()->click();
    // The switch does not move by itself.
    EXPECT_TRUE(row->toggle()->isChecked());
    EXPECT_TRUE(row->toggle()->isHidden());
    EXPECT_FALSE(row->spinner()->isHidden());
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.store->busy().isEmpty(); }, 10000));
    EXPECT_FALSE(row->toggle()->isHidden());
    // Call 0 was made by the refresh before the click, so the stop request is call 1.
    EXPECT_EQ(f.tools.calls(kBrew)[1], (QStringList{"services", "stop", "postgresql@16"}));
}

TEST(DockerView, ContainerRows)
{
    const QPalette palette;
    struct Row {
        const char *name;
        QString state;
        std::optional<QString> health;
        QString image;
        QString symbol;
        QColor colour;
    };
    // Health matters only for a running container: unhealthy gives red, healthy or unknown gives
    // green. The exited one is grey although its last health was bad. Its image also shows that
    // "PostgreSQL" is recognised in spite of the capitals and the "bitnami/" in front.
    TestTable::forEach<Row>(
        {
            {"unhealthy", "running", "unhealthy", "nginx", "shippingbox", DockerWidgets::red(palette)},
            {"healthy", "running", "healthy", "nginx", "shippingbox", DockerWidgets::green(palette)},
            {"no health", "running", std::nullopt, "nginx", "shippingbox", DockerWidgets::green(palette)},
            {"exited, unhealthy", "exited", "unhealthy", "bitnami/PostgreSQL", "cylinder.split.1x2",
             Theme::secondary(palette)},
        },
        [&](const Row &row) {
            Core::Container c = make("x", std::nullopt, row.state);
            c.health = row.health;
            c.image = row.image;
            EXPECT_EQ(ContainerRow::symbol(c), row.symbol);
            EXPECT_EQ(ContainerRow::symbolColour(c, palette), row.colour);
        });

    Core::Container c = make("web", std::nullopt);
    // The subtitle keeps what follows the last slash, so "registry/library/nginx:1.27" becomes
    // "nginx:1.27". Of the three ports the row shows the first two.
    c.image = "registry/library/nginx:1.27";
    c.status = "Up 3 hours";
    c.hostPorts = {80, 443, 8080};
    EXPECT_EQ(ContainerRow::subtitle(c), QStringLiteral("nginx:1.27 \u00B7 Up 3 hours"));
    EXPECT_EQ(ContainerRow::portsText(c), ":80 :443");
    EXPECT_EQ(ContainerRow::memoryText(c), std::nullopt);
    // 512 shifted left by 20 is 536870912 bytes, shown as "512 MB", so the units step by 1024.
    // Before this line the amount was unset, which gives no text at all and not a zero.
    c.memoryBytes = 512ull << 20;
    EXPECT_EQ(ContainerRow::memoryText(c), "512 MB");
}

TEST(DockerView, ABusyContainerRowShowsASpinnerWhileTheDetailStaysActive)
{
    ViewFixture f;
    f.refresh();
    f.select("api-db-1");
    auto *row = static_cast<ContainerRow *>(f.view->rowWidget("c:3f2a1b9c8d7e"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->actionButton()->toolTip(), "Stop");
    // The row swaps its button for a spinner within the click. The detail pane does not follow:
    // its Stop button stays visible and enabled while the same container is busy.
    row->actionButton()->click();
    EXPECT_TRUE(row->actionButton()->isHidden());
    EXPECT_FALSE(row->spinner()->isHidden());
    ASSERT_NE(f.view->detail(), nullptr);
    EXPECT_TRUE(f.view->detail()->stopButton()->isEnabled());
    EXPECT_FALSE(f.view->detail()->stopButton()->isHidden());
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.store->busy().isEmpty(); }, 10000));
    EXPECT_FALSE(row->actionButton()->isHidden());
}

TEST(DockerView, BrewRowStates)
{
    // The fields are name, running, PID and status, in that order. In the last case both the PID
    // and the word "error" are ignored, because a service that does not run is simply "Stopped".
    EXPECT_EQ(BrewRow::stateText({"a", true, 123, std::nullopt}), QStringLiteral("Running \u00B7 PID 123"));
    EXPECT_EQ(BrewRow::stateText({"a", true, std::nullopt, "started"}), "Running");
    EXPECT_EQ(BrewRow::stateText({"a", false, 123, "error"}), "Stopped");
}

TEST(DockerView, TheDetailListsWhatTheContainerHas)
{
    Core::Container c = make("api", "shop");
    c.image = "ghcr.io/acme/api:latest";
    c.status = "Up 5 seconds (health: starting)";
    c.health = "starting";
    c.hostPorts = {80, 443, 8080};
    c.cpuPercent = 103.456;
    c.memoryUsage = "202.6MiB / 7.655GiB";
    using D = ContainerDetail::Detail;
    // The detail lists every port, where the row stops at two. The CPU value 103.456 is rounded to
    // one decimal, and a value over 100 is not cut off.
    EXPECT_EQ(ContainerDetail::details(c), (QList<D>{{"Image", "ghcr.io/acme/api:latest"},
                                                     {"Status", "Up 5 seconds (health: starting)"},
                                                     {"Health", "Starting"},
                                                     {"Ports", "80, 443, 8080"},
                                                     {"CPU", "103.5%"},
                                                     {"Memory", "202.6MiB / 7.655GiB"}}));
    // A measured zero is different from no measurement: the entry stays and reads "0.0%". Index 4
    // is CPU, after Image, Status, Health and Ports.
    c.cpuPercent = 0;
    EXPECT_EQ(ContainerDetail::details(c)[4], (D{"CPU", "0.0%"}));
    // 0.25 is exact in binary and lies halfway between two results; the expected "0.2%" is the
    // even neighbour, where rounding halves up would give 0.3.
    c.cpuPercent = 0.25;
    EXPECT_EQ(ContainerDetail::details(c)[4], (D{"CPU", "0.2%"}));
    // Image and Status are listed even when empty. The other entries are left out when the
    // container has no value for them.
    const Core::Container bare = make("bare", std::nullopt, "created");
    EXPECT_EQ(ContainerDetail::details(bare), (QList<D>{{"Image", ""}, {"Status", ""}}));
    EXPECT_EQ(ContainerDetail::capitalisedWords("UNHEALTHY and well"), "Unhealthy And Well");
}

TEST(DockerView, ThePausedDetailOffersStartWhichUnpauses)
{
    ViewFixture f;
    f.refresh();
    f.select("web-cache-1");
    ContainerDetail *detail = f.view->detail();
    ASSERT_NE(detail, nullptr);
    // The buttons come in two sets: a paused container shows Start and hides both Stop and
    // Restart.
    EXPECT_FALSE(detail->startButton()->isHidden());
    EXPECT_TRUE(detail->stopButton()->isHidden());
    EXPECT_TRUE(detail->restartButton()->isHidden());
    detail->startButton()->click();
    ASSERT_TRUE(f.waitForRuns("unpause", 1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.store->busy().isEmpty(); }, 10000));
    // Logs of a container that printed nothing show the placeholder.
    EXPECT_EQ(f.view->detail()->logView()->placeholder(), "No log output.");
}

TEST(DockerView, PaletteCommandsForEachContainer)
{
    // The commands are built from the store alone, so the plain store fixture is enough and no
    // page is created.
    StoreFixture f;
    awaitTask(f.store->refresh(false));
    const QList<PaletteCommand> commands = dockerPaletteCommands(*f.store);
    QStringList ids, titles;
    for (const PaletteCommand &c : commands) {
        ids << c.id;
        titles << c.title;
        EXPECT_EQ(c.group, "Docker");
        EXPECT_FALSE(c.destructive);
    }
    // A running container gives a stop and a restart command, any other a single start. Four
    // running and two others make ten, in the same order as the containers in the list.
    EXPECT_EQ(ids,
              (QStringList{"dstop.3f2a1b9c8d7e", "drestart.3f2a1b9c8d7e", "dstop.7c4e2d1a0b9f", "drestart.7c4e2d1a0b9f",
                           "dstart.b7e8f9a0c1d2", "dstop.a1b2c3d4e5f6", "drestart.a1b2c3d4e5f6", "dstop.c9d8e7f6a5b4",
                           "drestart.c9d8e7f6a5b4", "dstart.d0e1f2a3b4c5"}));
    EXPECT_EQ(titles.mid(0, 2), (QStringList{"Stop Container api-db-1", "Restart Container api-db-1"}));
    // Index 4 is the first start command: the two running containers before it take indexes 0 to
    // 3.
    EXPECT_EQ(titles[4], "Start Container web-cache-1");
    EXPECT_EQ(commands[0].subtitle, "postgres:16");
    EXPECT_EQ(commands[0].symbol, "shippingbox");
    EXPECT_EQ(commands[1].symbol, "arrow.clockwise");
    commands[4].perform(); // start on the paused one
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.runs(kDocker, "unpause") == 1; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return f.store->busy().isEmpty(); }, 10000));
}

TEST(DockerView, NamesFromTheEngineShowTheirControlCharactersEscaped)
{
    ViewFixture f;
    // A name may reach us with a newline and a right-to-left override in it
    // (an engine of someone else's, a hand-made label), as may an image.
    f.tools.reply(kDocker, "ps",
                  R"({"ID":"e1","Image":"ex\u202eample","Labels":"com.docker.compose.project=p\nq","Names":)"
                  R"("invoice\u202etxt.exe\nrm","State":"running","Status":"Up 1 minute\r"})"
                  "\n");
    // The raw literals above hand the backslash sequences to the JSON parser unchanged, which
    // turns them into real control characters. The separate "\n" at the end is a real line end
    // that closes the record.
    f.refresh();
    // The expected text has doubled backslashes because the user must see the escape itself. The
    // hex digits come out in upper case, 202E, although the input had 202e.
    const QString shown = "invoice\\u202Etxt.exe\\nrm";
    QStringList labels;
    for (const QLabel *l : f.view->rowWidget("c:e1")->findChildren<QLabel *>())
        labels << l->text();
    EXPECT_TRUE(labels.contains(shown)) << labels.join(" | ").toStdString();
    EXPECT_TRUE(labels.contains("ex\\u202Eample \u00B7 Up 1 minute\\r")) << labels.join(" | ").toStdString();
    // The compose project keeps its name for compose commands; its header shows it escaped.
    ASSERT_EQ(f.keys().first(), "group:p\nq");
    // The key still has the real newline while the label shows a backslash and an n. Escaping is
    // for display; using the escaped form as a key or project name would address another project.
    EXPECT_EQ(f.view->rowWidget("group:p\nq")->findChild<QLabel *>()->text(), "p\\nq");

    QStringList titles;
    // The palette takes names and images from the store by its own path, so the escaping has to be
    // checked there as well.
    for (const PaletteCommand &c : dockerPaletteCommands(*f.store))
        titles << c.title + " / " + c.subtitle;
    EXPECT_EQ(titles, (QStringList{"Stop Container " + shown + " / ex\\u202Eample",
                                   "Restart Container " + shown + " / ex\\u202Eample"}));
}

// A link no program opens is named in the page's alert, to copy.
TEST(DockerView, ALinkNothingOpensIsShownToCopy)
{
    ViewFixture f;
    f.refresh();
    QList<QUrl> asked;
    // Replaces the opener so that no browser starts. Calling done with false at once reports that
    // nothing could open the link, and the message box is therefore there as soon as the action
    // returns.
    f.view->openLink = [&](const QUrl &url, Platform::DesktopOpen::Done done) {
        asked << url;
        done(false);
    };
    std::unique_ptr<QMenu> menu(f.view->contextMenu(f.container("api-server-1")));
    // Index 2 is "Open localhost:3000", after Stop and Restart.
    menu->actions().at(2)->trigger();
    EXPECT_EQ(asked, QList<QUrl>{QUrl("http://localhost:3000")});
    auto *box = f.view->findChild<QMessageBox *>("cannotOpen");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), noLinkOpenerSentence);
    auto *target = box->findChild<QLabel *>("qt_msgbox_informativelabel");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->text(), "http://localhost:3000");
    // Selectable text is what makes the copying possible.
    EXPECT_TRUE(target->textInteractionFlags() & Qt::TextSelectableByMouse);
}
