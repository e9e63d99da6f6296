/*
 * Checks the localhost page from the store's rows down to its widgets, using listeners, processes
 * and health values made by hand. The fixture builds one model per test and replaces the store's
 * ways out (URL opener, share prompt, network) with local functions. publish() sends a snapshot
 * through the model's pass feed, and a LocalhostView built on the same store must follow it, also
 * when it was open before. A PortDetail can also be built straight from a single row. The plain
 * TESTs need no model: they call static functions for menu items, facts, notes and the QR image.
 */
#include "Ferrowick/features/localhost/ui/LocalhostView.h"
#include "Ferrowick/engine/Workspace.h"
#include "Ferrowick/features/localhost/LocalhostStore.h"
#include "Ferrowick/features/localhost/ui/LocalhostFeature.h"
#include "Ferrowick/features/localhost/ui/PortDetail.h"
#include "Ferrowick/features/localhost/ui/PortRowView.h"
#include "Ferrowick/features/localhost/ui/QRCode.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/ListeningPorts.h"
#include "Ferrowick/model/PassFeed.h"
#include "Ferrowick/ui/CannotOpen.h"
#include "Format/Format.h"
#include "PassBuilders.h"
#include "Platform/session/UserDefaults.h"
#include "TestModel.h"
#include "common/TempHome.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoroTask>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Without a cwd the process has no known folder, which is what keeps the folder entries out of
// menus, details and row texts in the tests that omit it.
Core::ProcessSample process(qint32 pid, std::optional<QString> cwd = {})
{
    Core::ProcessSample p;
    p.pid = pid;
    p.name = "node";
    p.path = "/usr/bin/node";
    p.arguments = {"/usr/bin/node", "server.js"};
    p.cwd = cwd;
    p.footprint = 50 * 1024 * 1024;
    // 125 seconds is two minutes and a little more, so the age reads "2m" and stays so while the
    // test runs on.
    p.startTime = Core::Date::now().addingTimeInterval(-125);
    return p;
}

// The model is declared after the home and the services, so it is destroyed before them and never
// outlives the environment it was built from.
class LocalhostViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before the model is made, so that settings read from the standard defaults come
        // from the temporary home and not from the user's own.
        Platform::UserDefaults::resetStandard(home.configHome() + "/Ferrowick/Ferrowick.conf");
        model = std::make_unique<AppModel>(services->environment());
        installFeatures(*model);
        // Records the address and reports success at once, so a test can look at `opened` right
        // after the action. Tests of the failure path replace this with an opener that answers
        // false.
        store().setUrlOpener([this](const QUrl &url, Platform::DesktopOpen::Done done) {
            opened << url;
            done(true);
        });
        // Agrees to every share without a dialog, so toggleShare() does not wait for a person.
        store().setSharePrompt([](quint16, const QString &) { return true; });
        // Two addresses are set apart here: the one the relay listens on, fixed to a second
        // loopback address, and the one the page shows. The latter reads `lan` on each call, so a
        // test can change or clear it after SetUp() while the relay can still start.
        store().setNetwork(std::make_unique<LANRelay>([] {
                               return std::optional(Core::LanAddress::Choice{QStringLiteral("127.0.0.2"), 8});
                           }),
                           [this] { return lan; });
    }
    LocalhostStore &store() { return model->get<LocalhostStore>(); }

    // One listener per entry: port, pid, loopback only, and its process when given.
    void publish(const QList<std::pair<Core::ListeningPort, std::optional<Core::ProcessSample>>> &servers,
                 QHash<quint16, Core::PortHealth> health = {})
    {
        QList<Core::ProcessSample> processes;
        QList<Core::ListeningPort> ports;
        // A server without a process still becomes a listener. Its pid then matches no process in
        // the snapshot, which is how a row such as "PID 20" comes about.
        for (const auto &[port, p] : servers) {
            ports << port;
            if (p)
                processes << *p;
        }
        setLatestListeners(model->passes(), processes, ports, health);
    }

    TempHome home;
    std::unique_ptr<TestEnvironment> services = std::make_unique<TestEnvironment>();
    std::unique_ptr<AppModel> model;
    std::optional<QString> lan = QStringLiteral("127.0.0.2");
    QList<QUrl> opened;
};

// Makes a row without a store, always for port 3000 and pid 10. Fields such as the tool, owner
// name and health keep their defaults unless the caller sets them.
PortRow row(bool loopbackOnly, std::optional<Core::ProcessSample> p = {})
{
    PortRow r;
    r.port = Core::ListeningPort{3000, 10, loopbackOnly, false};
    r.process = p;
    return r;
}

} // namespace

TEST_F(LocalhostViewTest, WithoutServersBothPanesShowTheirPlaceholders)
{
    LocalhostView view(model->get<LocalhostStore>(), [] {});
    EXPECT_TRUE(view.showsEmptyList());
    EXPECT_EQ(view.detail(), nullptr);
}

// The optional entry sits between the opening items and Stop. Sharing is offered only for a
// loopback-only server, since one on all interfaces needs no relay, and the file manager entry
// needs a process with a known folder.
TEST(LocalhostViewMenu, ItemsFollowTheRowsKind)
{
    struct Case {
        const char *name;
        PortRow row;
        bool shared;
        QStringList items;
    };
    const QStringList open{"Open in Browser", "Copy URL"};
    const QStringList stop{"", "Stop"};
    for (const Case &c : {
             Case{"all interfaces, no process", row(false), false, open + stop},
             Case{"loopback only", row(true, process(10)), false, open + QStringList{"Share on LAN"} + stop},
             Case{"loopback only, shared", row(true), true, open + QStringList{"Stop Sharing"} + stop},
             Case{"known folder", row(false, process(10, "/home/me/web")), false,
                  open + QStringList{"Show in File Manager"} + stop},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LocalhostView::menuItems(c.row, c.shared), c.items);
    }
}

TEST_F(LocalhostViewTest, RowsShowWhatIsKnownOfTheirServer)
{
    // No process is published for pid 30. The same listener serves twice: as a plain row in the
    // view and, through rows() below, as one matched to a container by its port.
    Core::ListeningPort db{5432, 30, false, false};
    publish({{{3000, 10, true, false}, process(10, "/home/me/web")},
             {{4000, 20, true, false}, std::nullopt},
             {db, std::nullopt}},
            {{3000, Core::PortHealth::healthy(200)}});
    // The row of a running container that publishes 5432.
    const QList<PortRow> rows =
        store().rows({}, {}, ListeningPorts{{db}, {}}, {}, {{quint16(5432), QStringLiteral("api-db-1")}});
    LocalhostView view(model->get<LocalhostStore>(), [] {});
    const QList<PortRowView *> views = view.rowViews();
    ASSERT_EQ(views.size(), 3);
    EXPECT_FALSE(view.showsEmptyList());
    EXPECT_EQ(views[0]->nameText(), "node");
    // The health summary comes first, then only the last part of the folder: /home/me/web gives
    // "web".
    EXPECT_EQ(views[0]->detailText(), "HTTP 200 \u00B7 web");
    EXPECT_EQ(views[0]->memoryText(), byteString(50 * 1024 * 1024));
    EXPECT_EQ(views[0]->ageText(), "2m");
    // No process: the summary alone, no memory, no age; unknown health reads "Checking…".
    EXPECT_EQ(views[1]->nameText(), "PID 20");
    EXPECT_EQ(views[1]->detailText(), "Checking\u2026");
    EXPECT_EQ(views[1]->memoryText(), "");
    EXPECT_EQ(views[1]->ageText(), "");
    ASSERT_EQ(rows.size(), 1);
    PortRow containerRow = rows[0];
    ASSERT_EQ(containerRow.container, "api-db-1");
    // The second argument says whether the row is shared; the view takes it from the caller and
    // not from the row.
    PortRowView boxed(containerRow, true);
    EXPECT_EQ(boxed.nameText(), "api-db-1");
    EXPECT_TRUE(boxed.showsContainerMark());
    EXPECT_TRUE(boxed.showsSharedMark());
    EXPECT_FALSE(views[0]->showsContainerMark());
}

TEST_F(LocalhostViewTest, TheSelectionOutlivesSnapshotsAndTheReturnKeyOpensIt)
{
    publish({{{3000, 10, true, false}, process(10)}, {{4000, 20, true, false}, process(20)}});
    LocalhostView view(model->get<LocalhostStore>(), [] {});
    // The event is handed straight to the filter, so its result can be read: false leaves the key
    // to the list, true means the view used it. The same event serves all the calls below.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Nothing selected: the key passes on.
    EXPECT_FALSE(view.eventFilter(view.list(), &enter));
    EXPECT_TRUE(opened.isEmpty());

    view.list()->setCurrentRow(1);
    // The id is pid and port together, so a server that restarts under another pid on the same
    // port counts as another row.
    EXPECT_EQ(store().selectedID(), "20:4000");
    ASSERT_NE(view.detail(), nullptr);
    EXPECT_EQ(view.detail()->row().port.port, 4000);

    // A new snapshot with news about the server keeps it selected.
    publish({{{3000, 10, true, false}, process(10)}, {{4000, 20, true, false}, process(20)}},
            {{4000, Core::PortHealth::healthy(204)}});
    ASSERT_EQ(view.list()->selectedItems().size(), 1);
    EXPECT_EQ(view.list()->selectedItems().first()->data(Qt::UserRole).toString(), "20:4000");
    // Keeping the selection is not enough: the detail must also take over the new row, here with
    // its health changed to 204.
    EXPECT_EQ(view.detail()->row().health, Core::PortHealth::healthy(204));

    EXPECT_TRUE(view.eventFilter(view.list(), &enter));
    EXPECT_EQ(opened, QList<QUrl>{QUrl("http://localhost:4000")});

    // The server goes away: the id stays, the pane shows its placeholder,
    // and the row is selected again when it comes back.
    publish({{{3000, 10, true, false}, process(10)}});
    EXPECT_EQ(store().selectedID(), "20:4000");
    EXPECT_EQ(view.detail(), nullptr);
    // With its server gone, the remembered id must not open an address, so the key passes on as if
    // nothing were selected.
    EXPECT_FALSE(view.eventFilter(view.list(), &enter));
    publish({{{3000, 10, true, false}, process(10)}, {{4000, 20, true, false}, process(20)}});
    ASSERT_NE(view.detail(), nullptr);
    EXPECT_EQ(view.list()->selectedItems().size(), 1);
}

// Only one of the two published rows is listed at first. The click writes the choice to the store,
// and the open view must then list both without a new snapshot.
TEST_F(LocalhostViewTest, ShowSystemPortsListsTheSystemsListeners)
{
    Core::ProcessSample daemon = process(50);
    daemon.path = "/usr/sbin/cupsd";
    daemon.name = "cupsd";
    publish({{{3000, 10, true, false}, process(10)}, {{631, 50, true, false}, daemon}});
    LocalhostView view(model->get<LocalhostStore>(), [] {});
    EXPECT_EQ(view.rowViews().size(), 1);
    view.showSystemBox()->click();
    EXPECT_TRUE(store().showSystem());
    EXPECT_EQ(view.rowViews().size(), 2);
}

// An X server listening on TCP is part of the desktop session: its row is
// shown, marked, and offered Stop nowhere (menu, detail, palette), while the
// dev server beside it is.
TEST_F(LocalhostViewTest, APartOfTheDesktopSessionIsMarkedAndNeverOfferedStop)
{
    Core::ProcessSample xserver = process(70);
    xserver.name = "Xvfb";
    xserver.path = "/usr/bin/Xvfb";
    xserver.arguments = {"Xvfb", ":99", "-listen", "tcp"};
    store().setShowSystem(true);
    // The session's parts are named before the snapshot is published and cleared after it. The
    // rows read below still carry the mark, so it belongs to the snapshot and is not looked up
    // again when a menu or detail is made.
    model->workspace().sessionWatch().setParts({70});
    publish({{{3000, 10, true, false}, process(10)}, {{6099, 70, false, false}, xserver}});
    model->workspace().sessionWatch().setParts({});

    const QList<PortRow> rows = store().currentRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_FALSE(rows[0].sessionPart);
    EXPECT_TRUE(rows[1].sessionPart);
    const QString mark = DesktopSession::mark();
    EXPECT_EQ(LocalhostView::menuItems(rows[0], false).last(), "Stop");
    EXPECT_EQ(LocalhostView::menuItems(rows[1], false), QStringList({"Open in Browser", "Copy URL", "", mark}));
    QStringList palette;
    for (const PaletteCommand &c : LocalhostFeature::paletteCommands(model->get<LocalhostStore>()))
        palette << c.title;
    // Three commands for port 3000 but two for 6099: the session part keeps opening and copying
    // and loses only Stop.
    EXPECT_EQ(palette, QStringList({"Open localhost:3000", "Stop :3000 (node)", "Copy URL localhost:3000",
                                    "Open localhost:6099", "Copy URL localhost:6099"}));
    // The detail is a temporary that is gone after this statement, so its button is only compared
    // with null and never used.
    EXPECT_NE(PortDetail(model->get<LocalhostStore>(), rows[0]).stopButton(), nullptr);
    const PortDetail part(model->get<LocalhostStore>(), rows[1]);
    EXPECT_EQ(part.stopButton(), nullptr);
    const QLabel *shown = part.findChild<QLabel *>("session");
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->text(), mark);
}

// Both ways out of the alert, rejecting it and pressing OK, must clear the store's error. The
// second error also shows that the alert comes up again after it was dismissed once.
TEST_F(LocalhostViewTest, DismissingTheAlertClearsTheError)
{
    LocalhostView view(model->get<LocalhostStore>(), [] {});
    view.show();
    store().setShareError("The relay failed.");
    ASSERT_NE(view.alert(), nullptr);
    EXPECT_TRUE(view.alert()->isVisible());
    EXPECT_EQ(view.alert()->windowTitle(), "Couldn't share on LAN");
    EXPECT_EQ(view.alert()->informativeText(), "The relay failed.");
    view.alert()->reject();
    EXPECT_EQ(store().shareError(), std::nullopt);
    store().setShareError("Again.");
    EXPECT_TRUE(view.alert()->isVisible());
    view.alert()->button(QMessageBox::Ok)->click();
    EXPECT_EQ(store().shareError(), std::nullopt);
}

// A fact whose value is missing loses its whole line. Without a process there is no folder,
// uptime, memory or starter, while the tool and owner name remain even as "?" and "PID 10".
TEST(PortDetailFacts, LeaveOutWhatIsNotKnown)
{
    PortRow bare = row(false);
    bare.tool = "?";
    bare.ownerName = "PID 10";
    QStringList labels;
    for (const auto &f : PortDetail::facts(bare))
        labels << f.label;
    EXPECT_EQ(labels, (QStringList{"Tool", "Process", "PID", "Bound to"}));
    bare.container = "web-1";
    labels.clear();
    for (const auto &f : PortDetail::facts(bare))
        labels << f.label;
    EXPECT_EQ(labels, (QStringList{"Tool", "Process", "Container", "PID", "Bound to"}));

    PortRow full = row(true, process(10, "/home/me/web"));
    labels.clear();
    for (const auto &f : PortDetail::facts(full))
        labels << f.label;
    EXPECT_EQ(labels, (QStringList{"Tool", "Process", "Folder", "PID", "Uptime", "Memory", "Started by", "Bound to"}));

    struct Case {
        Core::ListeningPort port;
        const char *bound;
    };
    for (const Case &c : {Case{{1, 1, true, true}, "127.0.0.1 only"}, Case{{1, 1, false, true}, "all interfaces (v6)"},
                          Case{{1, 1, false, false}, "all interfaces"}})
        EXPECT_EQ(PortDetail::boundTo(c.port), c.bound);

    // The relay's port is the server's plus 10000, so 3000 gives 13000. 55535 gives 65535, the
    // highest port there is; 55536 would need 65536, so the note names no number.
    EXPECT_EQ(PortDetail::loopbackNote(3000),
              "Bound to 127.0.0.1, so other devices can't reach it directly. Sharing relays it on port 13000.");
    EXPECT_TRUE(PortDetail::loopbackNote(55535).endsWith("port 65535."));
    EXPECT_TRUE(PortDetail::loopbackNote(55536).endsWith("another port."));
}

TEST_F(LocalhostViewTest, TheLanSectionFollowsTheShare)
{
    // On all interfaces without a LAN address: the label alone.
    lan.reset();
    PortDetail open(model->get<LocalhostStore>(), row(false, process(10)));
    EXPECT_EQ(open.shareToggle(), nullptr);
    EXPECT_EQ(open.lanURLText(), "");
    EXPECT_EQ(open.lanNoteText(), "");
    lan = "127.0.0.2";
    // A new detail is built after `lan` changes, and the first one is not expected to follow. The
    // URL carries the server's own port 3000 and not 13000, because no relay is involved.
    PortDetail reachable(model->get<LocalhostStore>(), row(false, process(10)));
    EXPECT_EQ(reachable.lanURLText(), "http://127.0.0.2:3000");
    EXPECT_NE(reachable.qrCode(), nullptr);
    EXPECT_EQ(reachable.lanNoteText(), PortDetail::openNote);

    // Shared while no LAN address is known: the switch is on, the note explains, no URL.
    PortRow loopback = row(true, process(10));
    loopback.health = Core::PortHealth::healthy(200);
    // Answers for the server with nothing, so the share goes through although no program listens
    // on port 3000 in this test.
    store().setPortQuestion([](quint16, bool, const QByteArray &) { return std::optional<QByteArray>(); });
    lan.reset();
    // toggleShare() is a coroutine; waiting for it makes sure that the share is in place before
    // the store is asked about it.
    QCoro::waitFor(store().toggleShare(3000, loopback));
    ASSERT_TRUE(store().shared().contains(3000));
    PortDetail unreachable(model->get<LocalhostStore>(), loopback);
    ASSERT_NE(unreachable.shareToggle(), nullptr);
    EXPECT_TRUE(unreachable.shareToggle()->isChecked());
    EXPECT_EQ(unreachable.lanURLText(), "");
    EXPECT_EQ(unreachable.lanNoteText(), PortDetail::loopbackNote(3000));
    // The second toggle ends the share, so that no relay is left running when the test ends.
    QCoro::waitFor(store().toggleShare(3000, loopback));
}

TEST(QRCodeImage, EightPixelModulesTwoColoursAQuietZoneAndItDecodes)
{
    const QString url = QStringLiteral("http://192.168.1.23:13000");
    const QImage image = QRCode::image(url);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), image.height());
    EXPECT_EQ(image.width() % QRCode::pixelsPerModule, 0);
    // Collecting the colour of each pixel catches smoothed edges, since a single grey pixel would
    // make a third entry.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours << image.pixel(x, y);
    EXPECT_EQ(colours, (QSet<QRgb>{qRgb(0, 0, 0), qRgb(255, 255, 255)}));
    // The loop below looks at the last row and column before the code begins, where a margin that
    // is too narrow would show dark pixels.
    const int quiet = QRCode::quietModules * QRCode::pixelsPerModule;
    for (int i = 0; i < image.width(); ++i) {
        EXPECT_EQ(image.pixel(i, quiet - 1), qRgb(255, 255, 255));
        EXPECT_EQ(image.pixel(quiet - 1, i), qRgb(255, 255, 255));
    }
    // The finder pattern's corner: the first module inside the quiet zone is dark.
    EXPECT_EQ(image.pixel(quiet, quiet), qRgb(0, 0, 0));
    // In a finder pattern the corner module is dark and its diagonal neighbour light. A dark pixel
    // at offset 7 therefore shows that the corner module is at least eight pixels wide.
    EXPECT_EQ(image.pixel(quiet + 7, quiet + 7), qRgb(0, 0, 0));

    QTemporaryDir dir;
    const QString file = dir.filePath("code.png");
    ASSERT_TRUE(image.save(file));
    QProcess zbar;
    zbar.start("zbarimg", {"--quiet", "--raw", file});
    // Also false when the program could not be started, hence the message about installing it.
    ASSERT_TRUE(zbar.waitForFinished(20000)) << "zbarimg (package zbar-tools) must be installed";
    EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), url);

    EXPECT_TRUE(QRCode::image(QString()).isNull());
}

// An address no program opens is named in an alert over the page, to copy.
TEST_F(LocalhostViewTest, AnAddressNothingOpensIsShownToCopy)
{
    publish({{{4000, 20, true, false}, process(20)}});
    LocalhostView view(model->get<LocalhostStore>(), [] {});
    // Replaces the fixture's opener after the view is made; the store must use the new one for the
    // next open().
    store().setUrlOpener([](const QUrl &, Platform::DesktopOpen::Done done) { done(false); });
    store().open(4000);
    auto *box = view.findChild<QMessageBox *>("cannotOpen");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), noLinkOpenerSentence);
    // This is Qt's own object name for the label holding a message box's informative text, not one
    // given by this program.
    auto *target = box->findChild<QLabel *>("qt_msgbox_informativelabel");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->text(), "http://localhost:4000");
    EXPECT_TRUE(target->textInteractionFlags() & Qt::TextSelectableByMouse);
}

// A server's folder nothing can open is named over the page, to copy.
TEST_F(LocalhostViewTest, AFolderNothingOpensIsShownToCopy)
{
    publish({{{4000, 20, true, false}, process(20, QStringLiteral("/home/me/web"))}});
    LocalhostView view(model->get<LocalhostStore>(), [] {});
    view.resize(1000, 660);
    view.show();
    // Reports through its callback that no file manager showed the folder, so the failure path
    // runs without starting a program.
    store().setFolderRevealer(
        [](const QString &, Platform::FileManager::Done done) { done(Platform::FileManager::Shown::notOpened); });
    // Selecting the row is what creates the detail, and the process's known folder is what gives
    // it a reveal button.
    view.list()->setCurrentRow(0);
    ASSERT_NE(view.detail(), nullptr);
    ASSERT_NE(view.detail()->revealButton(), nullptr);
    view.detail()->revealButton()->click();
    auto *box = view.findChild<QMessageBox *>("cannotOpen");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), noFileManagerSentence);
    auto *target = box->findChild<QLabel *>("qt_msgbox_informativelabel");
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->text(), "/home/me/web");
}
