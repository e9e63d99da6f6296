#include "ChildProcesses.h"
#include "Core/ProcessGrouper.h"
#include "Ferrowick/app/MenuBarView.h"
#include "Ferrowick/engine/SystemSources.h"
#include "Ferrowick/engine/Workspace.h"
#include "Ferrowick/features/memory/ui/AppGroupGrid.h"
#include "Ferrowick/features/memory/ui/HeaviestAppsCard.h"
#include "Ferrowick/features/memory/ui/MemoryFeature.h"
#include "Ferrowick/features/memory/ui/MemorySummaryCard.h"
#include "Ferrowick/features/memory/ui/MemoryView.h"
#include "Ferrowick/model/MemoryHistory.h"
#include "Ferrowick/services/ProcessControl.h"
#include "Ferrowick/shell/CommandRegistry.h"
#include "PassBuilders.h"
#include "SharedModel.h"
#include "SharedWindow.h"
#include "common/X11Display.h"

#include <QApplication>
#include <QCoroTask>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <future>
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

// Needs an X11 display: ctest runs the X11* suites under tests/common/with-xvfb.
// The program's session bus comes from its dbus-run-session (its parent), the
// X server from the script (its grandparent). A window manager of the test's
// own stands in for a real one: a copy of this program under a name no list
// knows, which sets up the window manager's check window and waits.

namespace {

const QString mark = QStringLiteral("Part of the desktop session");

// Plays one part of the desktop when the test below starts this program as
// one (see StandIn): sets it up on the display, says "ready", and keeps it
// until its input closes.
void playStandIn(const QString &role)
{
    xcb_connection_t *c = X11Display::connection();
    ASSERT_NE(c, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    if (role == u"wm") {
        const xcb_atom_t check = X11Display::atom(c, "_NET_SUPPORTING_WM_CHECK");
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, check, XCB_ATOM_WINDOW, 32, 1, &w);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, check, XCB_ATOM_WINDOW, 32, 1, &w);
        const uint32_t pid = uint32_t(::getpid());
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, X11Display::atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                            &pid);
    } else {
        // A tray host that names no pid: the server knows it.
        xcb_set_selection_owner(c, w, X11Display::atom(c, "_NET_SYSTEM_TRAY_S0"), XCB_CURRENT_TIME);
    }
    // A round trip: the server has done all of the above.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
}

// A copy of this program, named `name`, playing `role` until it is let go.
class StandIn {
public:
    StandIn(const QString &dir, const QString &name, const QString &role)
    {
        char self[4096];
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0)
            return;
        self[n] = '\0';
        const QString program = dir + u'/' + name;
        if (::link(self, QFile::encodeName(program).constData()) != 0)
            ChildProcesses::copyProgram(QString::fromLocal8Bit(self), dir, name);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FERROWICK_STAND_IN"), role);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, {QStringLiteral("--gtest_filter=X11StandIn.Play")});
        while (process.waitForReadyRead(10000))
            if (process.readAll().contains("ready"))
                break;
        if (process.state() == QProcess::Running)
            self_ = ChildProcesses::live(qint32(process.processId()));
    }
    ~StandIn()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(10000)) {
            process.kill();
            process.waitForFinished(10000);
        }
    }
    std::optional<ChildProcesses::Live> self_;
    QProcess process;
};

// A process of the test's environment: a child of `parent` with this name.
std::optional<qint32> childNamed(qint32 parent, const QString &name)
{
    for (const auto &p : Platform::ProcTable::read())
        if (p.ppid == parent && p.name == name)
            return p.pid;
    return std::nullopt;
}

const Core::AppGroup *groupOf(const QList<Core::AppGroup> &groups, qint32 pid)
{
    for (const Core::AppGroup &g : groups)
        if (g.pids.contains(pid))
            return &g;
    return nullptr;
}

QStringList texts(QMenu &menu)
{
    QStringList out;
    for (QAction *a : menu.actions())
        out << a->text();
    return out;
}

} // namespace

TEST(X11StandIn, Play)
{
    const QString role = qEnvironmentVariable("FERROWICK_STAND_IN");
    if (role.isEmpty())
        GTEST_SKIP() << "runs only as a stand-in of X11DesktopSession";
    playStandIn(role);
}

// The window manager (known by its check window), the tray host (known only
// to the server), the X server (the peer of our connection) and the session
// bus (the bus's own answer) are found at a pass over this machine's process
// table, shown with their mark, and offered to quit nowhere: not on the
// memory page, in the palette, in the tray menu or on the overview, however
// heavy they are. Process control refuses them too.
TEST(X11DesktopSession, ItsPartsAreFoundAndNeverOfferedToQuit)
{
    if (!X11Display::connection())
        GTEST_SKIP() << "no X11 display";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    StandIn wm(dir.path(), QStringLiteral("standin-wm"), QStringLiteral("wm"));
    StandIn tray(dir.path(), QStringLiteral("standin-tray"), QStringLiteral("tray"));
    ASSERT_TRUE(wm.self_ && tray.self_);
    // An ordinary program under a name of its own, so its group is its alone.
    ChildProcesses::copyProgram(QStandardPaths::findExecutable(QStringLiteral("sleep")), dir.path(),
                                QStringLiteral("plain-app"));
    ChildProcesses::Shell app(QStringLiteral("exec ./plain-app 60"), dir.path());
    ASSERT_TRUE(app.started && app.self);

    const auto busRun = Platform::ProcTable::readProcess(qint32(::getppid()));
    ASSERT_TRUE(busRun);
    const auto xvfb = childNamed(busRun->ppid, QStringLiteral("Xvfb"));
    const auto bus = childNamed(busRun->pid, QStringLiteral("dbus-daemon"));
    ASSERT_TRUE(xvfb && bus) << "run under tests/common/with-xvfb";

    // One reading of this machine, as the sampler's pass makes it.
    AppModel &model = freshSharedModel();
    SystemSources sources(model.workspace());
    const SamplerSources::ProcessReading reading = sources.readProcesses(std::nullopt);
    const QSet<qint32> parts = sources.sessionParts(reading.table);
    sources.publishSessionParts(parts); // as the pass is delivered
    EXPECT_EQ(parts, model.workspace().session().parts());
    EXPECT_TRUE(parts.contains(wm.self_->pid));
    EXPECT_TRUE(parts.contains(tray.self_->pid));
    EXPECT_TRUE(parts.contains(*xvfb));
    EXPECT_TRUE(parts.contains(*bus));
    EXPECT_FALSE(parts.contains(app.self->pid));

    // Its groups, the session's made heavier than the application.
    QList<Core::AppGroup> groups = Core::ProcessGrouper::group(reading.processes, {}, {}, {});
    QList<Core::AppGroup> shown;
    const QList<std::pair<qint32, quint64>> weights{{wm.self_->pid, 5ull << 30},
                                                    {*xvfb, 4ull << 30},
                                                    {*bus, 3ull << 30},
                                                    {tray.self_->pid, 2ull << 30},
                                                    {app.self->pid, 1ull << 30}};
    for (const auto &[pid, footprint] : weights) {
        const Core::AppGroup *g = groupOf(groups, pid);
        ASSERT_NE(g, nullptr) << pid;
        shown << *g;
        shown.last().footprint = footprint;
    }
    Machine s;
    s.memory.total = 16ull << 30;
    s.groups = shown;
    setMachine(model.passes(), s);
    const QString appQuit = QStringLiteral("Quit ") + shown.last().name;

    // The palette.
    QStringList quits;
    for (const PaletteCommand &c : CommandRegistry::commands(model, sharedWindowState()))
        if (c.id.startsWith(QLatin1String("quit.")) || c.id.startsWith(QLatin1String("force.")))
            quits << c.title;
    EXPECT_EQ(quits, QStringList({appQuit, QStringLiteral("Force Quit ") + shown.last().name}));

    // The tray menu: the three heaviest are all the session's, shown marked.
    QStringList heaviest;
    for (const MenuBarView::Entry &e : MenuBarView::entries(model, sharedWindowState()))
        if (e.title.contains(QLatin1String(" GB)")))
            heaviest << (e.kind == MenuBarView::Entry::Kind::action ? QStringLiteral("action:") : QString()) + e.title;
    ASSERT_EQ(heaviest.size(), 3);
    for (const QString &line : heaviest)
        EXPECT_TRUE(line.endsWith(mark)) << qPrintable(line);

    // The overview, its cards made as it makes them.
    const std::unique_ptr<QWidget> summary(memoryFeatureUi().cards.value(0).make(model, sharedWindowState()));
    EXPECT_EQ(qobject_cast<MemorySummaryCard *>(summary.get())->quitAppButton()->text(),
              appQuit + QStringLiteral(" (1 GB)"));
    const std::unique_ptr<QWidget> heaviestApps(memoryFeatureUi().cards.value(1).make(model, sharedWindowState()));
    const QList<QLabel *> locks =
        qobject_cast<HeaviestAppsCard *>(heaviestApps.get())->findChildren<QLabel *>(QStringLiteral("session"));
    EXPECT_EQ(std::ranges::count_if(locks, [](const QLabel *lock) { return !lock->isHidden(); }), 4);

    // The memory page.
    MemoryView::Actions actions;
    QStringList asked;
    actions.quit = [&](const Core::AppGroup &g, bool) { asked << g.name; };
    MemoryView page(model.workspace(), model.get<MemoryHistory>(), actions);
    MemoryFeature::showPasses(page, model.passes());
    page.resize(1000, 1400);
    page.show();
    QApplication::processEvents();
    for (const Core::AppGroup &g : std::as_const(shown)) {
        SCOPED_TRACE(g.name.toStdString());
        AppGroupCard *card = page.grid()->card(g.key);
        ASSERT_NE(card, nullptr);
        const bool session = &g != &shown.last();
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(card, &enter);
        EXPECT_EQ(card->quitButton()->isVisibleTo(card), !session);
        EXPECT_EQ(card->captionParts().contains(mark), session);
        std::unique_ptr<QMenu> menu(card->makeContextMenu());
        EXPECT_EQ(texts(*menu).contains(QStringLiteral("Quit")), !session);
        EXPECT_EQ(texts(*menu).contains(QStringLiteral("Force Quit")), !session);
        card->quitButton()->click();
    }
    EXPECT_EQ(asked, QStringList{shown.last().name});

    // Process control, asked directly for the window manager, refuses: no
    // request and no signal goes out, and it runs on.
    const Core::AppGroup &wmGroup = shown.first();
    EXPECT_FALSE(ProcessControl::quit(model.workspace(), wmGroup, true));
    EXPECT_EQ(ProcessControl::killTree(model.workspace(), {{wm.self_->pid, wmGroup.startTime}}, true), 0);
    EXPECT_FALSE(ChildProcesses::ended(*wm.self_));

    // The stand-ins' windows go with them; the root's property is the test's to clear.
    xcb_connection_t *c = X11Display::connection();
    xcb_delete_property(c, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root,
                        X11Display::atom(c, "_NET_SUPPORTING_WM_CHECK"));
    xcb_flush(c);
}

// The window in front is read on the sampler's worker: asked of the display
// again once the display names another, and every pass while the window in
// front has not named its owner yet.
TEST(X11DesktopSession, TheWindowInFrontIsReadOnTheWorkerAndFollowed)
{
    xcb_connection_t *c = X11Display::connection();
    if (!c)
        GTEST_SKIP() << "no X11 display";
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const auto setActive = [&](uint32_t w) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, root, X11Display::atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW,
                            32, 1, &w);
        xcb_flush(c);
    };
    // Our windows name our pid; none names the pid not yet set.
    const auto setPid = [&](const QWidget &w, uint32_t pid) {
        const auto id = xcb_window_t(w.winId());
        const xcb_atom_t wmPid = X11Display::atom(c, "_NET_WM_PID");
        if (pid)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, wmPid, XCB_ATOM_CARDINAL, 32, 1, &pid);
        else
            xcb_delete_property(c, id, wmPid);
        xcb_flush(c);
    };
    Workspace workspace{Platform::DesktopApps::Index{}};
    SystemSources sources(workspace);
    // As a pass begins on the worker; this thread meanwhile hears the display.
    const auto becomes = [&](std::optional<qint32> pid) {
        return QTest::qWaitFor(
            [&] { return std::async(std::launch::async, [&] { return sources.activeWindowPid(); }).get() == pid; },
            10000);
    };
    QWidget first, second;
    first.show();
    second.show();
    setPid(first, 4242);
    setPid(second, 0);

    setActive(uint32_t(first.winId()));
    EXPECT_TRUE(becomes(4242));
    setActive(uint32_t(second.winId()));
    EXPECT_TRUE(becomes(std::nullopt));
    setPid(second, 4343); // named after it came in front
    EXPECT_TRUE(becomes(4343));
    setActive(uint32_t(first.winId()));
    EXPECT_TRUE(becomes(4242));
    setActive(XCB_WINDOW_NONE);
}
