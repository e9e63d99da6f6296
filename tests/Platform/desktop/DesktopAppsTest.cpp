/*
 * Checks how desktop entries, program paths and systemd unit names are tied to applications. Exec
 * lines are split and paths reduced to roots first; an index built from fixture folders or from
 * entries in memory then answers lookups by id, executable and root. The last test joins these:
 * processes are matched through their unit or their executable and reported as running
 * applications.
 */
#include "Platform/desktop/DesktopApps.h"
#include "common/Table.h"

using namespace Platform::DesktopApps;

TEST(DesktopApps, SplitsExecLikeALauncher)
{
    struct Row {
        const char *name;
        QStringList expected;
    };
    // Field codes such as %U vanish, while %% gives one percent sign. A doubled backslash gives a
    // single one, so \\s ends as the two characters \s and not as a space. An empty pair of quotes
    // is still an argument, but an empty line has none.
    TestTable::forEach<Row>(
        {
            {"/usr/bin/app %U", {"/usr/bin/app"}},
            {R"("/opt/My App/app" --flag %f)", {"/opt/My App/app", "--flag"}},
            {R"(app "a \"quoted\" word" 100%%)", {"app", R"(a "quoted" word)", "100%"}},
            {R"(app \\s)", {"app", R"(\s)"}},
            {"app \"\"", {"app", ""}},
            {"", {}},
        },
        [](const Row &r) { EXPECT_EQ(splitExec(r.name), r.expected); });
}

TEST(DesktopApps, RootsStandForBundles)
{
    struct Row {
        const char *name;
        const char *expected;
    };
    // A root should take in one application's files and no other's. A program in /opt gets its
    // folder, but one in the shared /usr/bin stands only for itself. The snap root leaves out the
    // revision 123, and a program under a .mount_ folder gets that whole mount.
    TestTable::forEach<Row>(
        {
            {"/opt/example-editor/bin/editor", "/opt/example-editor/bin"},
            {"/usr/bin/konsole", "/usr/bin/konsole"},
            {"/app/lib/firefox/firefox", "/app"},
            {"/snap/code/123/usr/share/code/code", "/snap/code"},
            {"/tmp/.mount_Tool1x/usr/bin/tool", "/tmp/.mount_Tool1x"},
            {"", ""},
        },
        [](const Row &r) { EXPECT_EQ(rootFor(r.name), r.expected); });
}

TEST(DesktopApps, IndexPrefersTheUsersEntriesAndSkipsHiddenOnes)
{
    const QString fx = FERROWICK_TESTS_DIR "/Platform/desktop/fixtures/desktop";
    const Index index = Index::load({fx + "/user", fx + "/system"}, {"/usr/bin"});
    ASSERT_NE(index.byId("org.example.Editor"), nullptr);
    EXPECT_EQ(index.byId("org.example.Editor")->name, "Example Editor");
    EXPECT_EQ(index.byId("org.example.Editor")->root, "/opt/example-editor/bin");
    ASSERT_NE(index.byId("kde-konsole"), nullptr);
    EXPECT_EQ(index.byId("kde-konsole")->name, "Konsole");
    EXPECT_EQ(index.byId("kde-konsole")->executable, "/usr/bin/konsole");
    EXPECT_EQ(index.byId("hidden"), nullptr);
    // An interpreter started by an entry does not make every such process that app.
    ASSERT_NE(index.byId("script"), nullptr);
    EXPECT_EQ(index.byExecutable("/usr/bin/python3"), nullptr);
    EXPECT_EQ(index.rootContaining("/opt/example-editor/bin/helper"), QString("/opt/example-editor/bin"));
    // "/opt/example-editor/binary" starts with the same characters as the root ending in "bin" but
    // lies beside it, so containment has to go by whole path components and not by a text prefix.
    EXPECT_EQ(index.rootContaining("/opt/example-editor/binary"), std::nullopt);
}

TEST(DesktopApps, ParsesDesktopAppUnits)
{
    struct Row {
        const char *name;
        std::optional<QString> appId;
    };
    // By its text alone, app-firefox-esr-31.scope could be launcher "firefox" with id "esr"; an
    // index that knows firefox-esr settles it.
    const auto index = Index::fromEntries({Entry{"firefox-esr", "Firefox", {}, {"/usr/bin/firefox-esr"}, {}, {}, {}}});
    // A launcher name and the trailing number or @instance are taken off the id. systemd writes a
    // dash inside a name as \x2d, so such dashes do not separate parts: gnome-my\x2dapp-7 gives
    // "my-app". With nothing between the dashes, as in app--3.scope, there is no id.
    TestTable::forEach<Row>(
        {
            {"/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-org.gnome.Terminal-4242.scope",
             QString("org.gnome.Terminal")},
            {"/user.slice/user-1000.slice/user@1000.service/app.slice/app-org.kde.konsole-12.scope",
             QString("org.kde.konsole")},
            {"/x/app-flatpak-org.mozilla.firefox-99.scope", QString("org.mozilla.firefox")},
            {"/x/app-gnome-my\\x2dapp-7.scope", QString("my-app")},
            {"/x/app-gnome-org.gnome.Evince@0f3c.service", QString("org.gnome.Evince")},
            {"/x/app-firefox-esr-31.scope", QString("firefox-esr")},
            {"/x/app-dbus\\x2d:1.2\\x2dorg.a11y.Bus.service", QString("dbus-:1.2-org.a11y.Bus")},
            {"/x/session-2.scope", std::nullopt},
            {"/x/app.slice", std::nullopt},
            {"/x/app--3.scope", std::nullopt},
        },
        [&](const Row &r) {
            const auto unit = parseAppUnit(r.name, &index);
            EXPECT_EQ(unit ? std::optional(unit->appId) : std::nullopt, r.appId);
        });
}

TEST(DesktopApps, RunningAppsLedByTheEarliestProcessOfTheirUnit)
{
    const auto index = Index::fromEntries({
        Entry{"org.gnome.Terminal",
              "Terminal",
              "term",
              {"/usr/libexec/gnome-terminal"},
              "/usr/libexec/gnome-terminal-server",
              "/usr/libexec",
              {}},
        Entry{"kde-konsole", "Konsole", "konsole", {"/usr/bin/konsole"}, "/usr/bin/konsole", "/usr/bin/konsole", {}},
    });
    const QString unit = "/user.slice/user@1000.service/app.slice/app-gnome-org.gnome.Terminal-1.scope";
    // Processes 200 and 300 share a unit, and 200 leads it because it started at 10 and not at 50,
    // although it is listed later. The session scope names no application, so 400 is found by its
    // executable and the bash in 500 yields nothing.
    const QList<ProcessInfo> procs = {
        {300, 50, "/usr/bin/bash", unit},
        {200, 10, "/usr/libexec/gnome-terminal-server", unit},
        {400, 5, "/usr/bin/konsole", "/user.slice/session-2.scope"},
        {500, 6, "/usr/bin/bash", "/user.slice/session-2.scope"},
    };
    const auto apps = runningApps(procs, index);
    ASSERT_EQ(apps.size(), 2);
    EXPECT_EQ(apps[0], (RunningApp{200, "org.gnome.Terminal", "Terminal", "/usr/libexec", "term"}));
    EXPECT_EQ(apps[1], (RunningApp{400, "kde-konsole", "Konsole", "/usr/bin/konsole", "konsole"}));
}
