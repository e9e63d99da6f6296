#include "Platform/desktop/DesktopLaunch.h"
#include "Platform/proc/ChildReaper.h"
#include "Platform/support/PrivateBus.h"
#include "Platform/support/Zombies.h"
#include "common/Launchers.h"
#include "common/Table.h"
#include "common/TempHome.h"

#include <QDBusConnection>
#include <QVariantMap>
#include <gtest/gtest.h>

using namespace Platform::DesktopLaunch;

namespace {

// An application that the bus activates: counts its Activate calls.
class FakeApplication : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
public:
    int activations = 0;

public slots:
    void Activate(const QVariantMap &) { ++activations; }
};

// A temporary home with the recorder installed as "notepadx" in a bin folder.
struct LaunchFixture {
    TempHome home;
    QString bin = home.path() + "/bin";
    QString program = bin + "/notepadx";
    QString output = home.path() + "/out/args";
    QString folder = home.path() + "/work folder";

    LaunchFixture()
    {
        EXPECT_TRUE(TestLaunchers::writeRecorder(program, output));
        EXPECT_TRUE(QDir().mkpath(folder));
    }
    QString entry(const QString &id, const QByteArray &lines)
    {
        EXPECT_TRUE(TestLaunchers::writeEntry(home.dataHome(), id, lines));
        return home.dataHome() + "/applications/" + id + ".desktop";
    }
    Environment environment(QDBusConnection bus = QDBusConnection(QString())) const
    {
        Environment env;
        env.pathDirs = {bin};
        env.locale = "de_DE.UTF-8@euro";
        env.bus = bus;
        return env;
    }
    Result launch(const QString &file, const QString &id, const Environment &env)
    {
        return QCoro::waitFor(Platform::DesktopLaunch::launch(file, id, env));
    }
};

} // namespace

// The program, found on the path, gets the arguments of the entry's Exec=
// with each field code filled, and runs in the folder of Path=.
TEST(DesktopLaunch, RunsExecInItsFolderWithItsFieldCodes)
{
    LaunchFixture f;
    const QString file = f.entry("notepadx", "Name=Notepad\nName[de]=Notizblock\nName[de_DE]=Notizblock DE\n"
                                             "Icon=np\nTryExec=notepadx\nPath=" +
                                                 f.folder.toUtf8() + "\nExec=notepadx \"a b\" %c %k %i 100%% %U\n");
    const Result r = f.launch(file, "notepadx", f.environment());
    ASSERT_EQ(r.outcome, Outcome::started) << r.detail.toStdString();
    EXPECT_GT(r.pid, 0);
    const auto lines = TestLaunchers::recorded(f.output);
    ASSERT_TRUE(lines);
    EXPECT_EQ(*lines, (QStringList{QFileInfo(f.folder).canonicalFilePath(), "a b", "Notizblock DE", file, "--icon",
                                   "np", "100%"}));
}

// With the application as child subreaper, what it opens becomes its child
// once the launch's go-between ends, and so does what that leaves running
// once it ends itself: each is waited for when it ends, so no zombie stays.
TEST(DesktopLaunch, LaunchedProgramsAndWhatTheyLeaveBehindAreReaped)
{
    LaunchFixture f;
    Platform::ChildReaper::adoptOrphans();
    const QString pids = f.home.path() + "/pids";
    const QString gate = f.home.path() + "/gate";
    ASSERT_TRUE(QDir().mkpath(pids));
    // Leaves a child that ends once the gate exists (or the home is gone,
    // so that a failed run leaves nothing behind), notes both, and ends.
    ASSERT_TRUE(TestLaunchers::writeText(
        f.program,
        "#!/bin/sh\n(while [ ! -e '" + QFile::encodeName(gate) + "' ] && [ -d '" + QFile::encodeName(pids) +
            "' ]; do sleep 0.05; done) &\necho \"$$ $!\" > '" + QFile::encodeName(pids) + "'/$$.part && mv '" +
            QFile::encodeName(pids) + "'/$$.part '" + QFile::encodeName(pids) + "'/$$\n",
        QFile::ExeOwner));
    const QString file = f.entry("leaver", "Exec=notepadx\n");
    constexpr int launches = 5;
    for (int i = 0; i < launches; ++i)
        ASSERT_EQ(f.launch(file, "leaver", f.environment()).outcome, Outcome::started);
    QList<qint32> programs, leftBehind;
    // Each note is written under a ".part" name and then renamed: only the
    // renamed ones are whole.
    const auto noted = [&] {
        QStringList names = QDir(pids).entryList(QDir::Files);
        names.removeIf([](const QString &name) { return name.endsWith(QLatin1String(".part")); });
        return names;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return noted().size() == launches; }, 20000));
    for (const QString &name : noted()) {
        QFile note(pids + u'/' + name);
        ASSERT_TRUE(note.open(QIODevice::ReadOnly));
        const QList<QByteArray> both = note.readAll().trimmed().split(' ');
        ASSERT_EQ(both.size(), 2);
        programs << both[0].toInt();
        leftBehind << both[1].toInt();
    }
    for (qint32 pid : std::as_const(programs))
        EXPECT_TRUE(QTest::qWaitFor([&] { return Zombies::reaped(pid); }, 20000)) << "launched program " << pid;
    ASSERT_TRUE(TestLaunchers::writeText(gate, "open"));
    for (qint32 pid : std::as_const(leftBehind))
        EXPECT_TRUE(QTest::qWaitFor([&] { return Zombies::reaped(pid); }, 20000)) << "orphan " << pid;
    EXPECT_EQ(Zombies::ofThisProgram(), QList<qint32>{});
}

// Nothing is started for an entry that is not installed or cannot be run as
// written: the outcome says why before any program is looked for.
TEST(DesktopLaunch, RefusesWhatItMustNotRun)
{
    LaunchFixture f;
    struct Row {
        const char *name;
        QByteArray lines;
        Outcome expected;
    };
    const QByteArray exec = "Exec=" + f.program.toUtf8() + " 100000\n";
    const QString plain = f.home.path() + "/plain";
    ASSERT_TRUE(TestLaunchers::writeText(plain, "not a program"));
    TestTable::forEach<Row>(
        {
            {"TryExec missing by name", "TryExec=no-such-program\n" + exec, Outcome::notInstalled},
            {"TryExec missing by path", "TryExec=/nonexistent/notepadx\n" + exec, Outcome::notInstalled},
            {"TryExec not executable", "TryExec=" + plain.toUtf8() + "\n" + exec, Outcome::notInstalled},
            {"program missing", "Exec=no-such-program 100000\n", Outcome::notInstalled},
            {"relative program", "Exec=bin/notepadx\n", Outcome::invalid},
            {"unbalanced quote", "Exec=notepadx \"100000\n", Outcome::invalid},
            {"reserved character", "Exec=notepadx 100000 > /tmp/x\n", Outcome::invalid},
            {"unknown field code", "Exec=notepadx %z\n", Outcome::invalid},
            {"no Exec", "Name=x\n", Outcome::invalid},
            {"missing folder", "Path=/nonexistent/folder\n" + exec, Outcome::failed},
            {"relative folder", "Path=work\n" + exec, Outcome::failed},
        },
        [&](const Row &r) {
            const QString file = f.entry("refused", r.lines);
            const Result result = f.launch(file, "refused", f.environment());
            EXPECT_EQ(result.outcome, r.expected) << result.detail.toStdString();
            EXPECT_FALSE(result.detail.isEmpty());
        });
    TestLaunchers::writeText(f.home.dataHome() + "/applications/link.desktop",
                             "[Desktop Entry]\nType=Link\nURL=https://example.org\n" + exec);
    EXPECT_EQ(f.launch(f.home.dataHome() + "/applications/link.desktop", "link", f.environment()).outcome,
              Outcome::invalid);
    EXPECT_EQ(f.launch(f.home.dataHome() + "/applications/absent.desktop", "absent", f.environment()).outcome,
              Outcome::invalid);
    EXPECT_FALSE(QFileInfo::exists(f.output));
}

TEST(DesktopLaunch, BusNamesOfDesktopIds)
{
    EXPECT_EQ(busName("org.example.Note-Pad"), "org.example.Note-Pad");
    EXPECT_EQ(objectPath("org.example.Note-Pad"), "/org/example/Note_Pad");
    EXPECT_EQ(objectPath("org.gnome.Evince"), "/org/gnome/Evince");
    for (const char *id : {"notepadx", "org..example", "org.3d.App", ".org.example", "org.example.App!"}) {
        EXPECT_EQ(busName(id), QString()) << id;
        EXPECT_EQ(objectPath(id), QString()) << id;
    }
}

// A DBusActivatable entry is activated on the bus at its id's name and
// object, and its Exec= is not run; with nobody to activate, Exec= is.
TEST(DesktopLaunch, ActivatesOnTheBusAndFallsBackToExec)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isValid());
    LaunchFixture f;
    const QString id = "org.example.Note-Pad";
    const QString file =
        f.entry(id, "Name=Notepad\nDBusActivatable=true\nExec=" + f.program.toUtf8() + " --from-exec\n");

    QDBusConnection appBus = bus.connect("app");
    FakeApplication app;
    ASSERT_TRUE(appBus.registerObject("/org/example/Note_Pad", &app, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(appBus.registerService(id));
    const Environment env = f.environment(bus.connect("launcher"));
    const Result activated = f.launch(file, id, env);
    EXPECT_EQ(activated.outcome, Outcome::activated) << activated.detail.toStdString();
    EXPECT_EQ(app.activations, 1);

    ASSERT_TRUE(appBus.unregisterService(id));
    const Result fallback = f.launch(file, id, env);
    EXPECT_EQ(fallback.outcome, Outcome::started) << fallback.detail.toStdString();
    const auto lines = TestLaunchers::recorded(f.output);
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->mid(1), QStringList{"--from-exec"});
    EXPECT_EQ(app.activations, 1);
}

#include "DesktopLaunchTest.moc"
