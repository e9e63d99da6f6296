/*
 * Exercises scan, which walks a folder tree down to a given depth and turns package.json scripts,
 * run.sh files and .claude/launch.json entries into projects with a command and, where one can be
 * found, a port. The cases lay out files in a FakeFileAccess, scan, and compare the projects. The
 * id joins kind, folder and command, so comparing ids checks the order, the folders entered and
 * the removal of repeats in one go. The last two cases check shellQuote, first against expected
 * text and then by running a real shell.
 */
#include "Core/ProjectDetector.h"
#include "FakeFileAccess.h"
#include "common/Table.h"

#include <QProcess>

using Core::Project;
using namespace Core::ProjectDetector;

namespace {

QStringList ids(const QList<Project> &projects)
{
    // Keeps the order of the scan, which the callers compare along with the ids.
    QStringList out;
    for (const Project &p : projects)
        out << p.id;
    return out;
}

// Both arguments are raw JSON pasted in as they are, so a caller can put a number or an array
// where text belongs: the name 42 gives {"name": 42, "scripts": …}. An empty argument leaves the
// name out altogether, while a pair of quotes declares a name that is empty.
QByteArray packageJson(const QByteArray &scripts, const QByteArray &name = "")
{
    const QByteArray named = name.isEmpty() ? QByteArray() : "\"name\": " + name + ", ";
    return "{" + named + "\"scripts\": " + scripts + "}";
}

} // namespace

TEST(ProjectDetector, PackageProjectPicksTheFirstDevScriptByFixedOrder)
{
    FakeFileAccess fs;
    fs.addFile("/Users/me/code/shop/package.json",
               R"({"name": "shop-web", "scripts": {"start": "node server.js", "dev": "vite"}})");
    // The file lists start before dev, yet dev is chosen, so the order of the members in
    // package.json has no say. The port is not written anywhere either: 5173 is guessed from the
    // script text "vite".
    const QList<Project> expected{Project(std::nullopt, "shop-web", Project::Kind::npm, "/Users/me/code/shop",
                                          "npm run dev", 5173, std::nullopt, "code")};
    const auto found = scan("/Users/me/code", 4, fs);
    EXPECT_EQ(found, expected);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].id, "npm|/Users/me/code/shop|npm run dev");
}

TEST(ProjectDetector, ScriptChoice)
{
    struct Row {
        const char *name;
        QByteArray package;
        // Without a value the scan must return no project at all, not a project with an empty
        // command.
        std::optional<QString> command;
    };
    // The order of preference is not alphabetical: develop sorts before serve, yet serve is
    // picked. A script that is not text is passed over and the next candidate gets its turn,
    // whereas a document that does not parse, or has the wrong shape, yields no project.
    TestTable::forEach<Row>(
        {
            {"preview alone", packageJson(R"({"build": "x", "preview": "vite preview"})"), "npm run preview"},
            {"serve before develop", packageJson(R"({"develop": "a", "serve": "b"})"), "npm run serve"},
            {"dev that is not text is passed over", packageJson(R"({"dev": ["vite"], "start": "node s"})"),
             "npm run start"},
            {"no development script", packageJson(R"({"build": "tsc", "test": "jest"})"), std::nullopt},
            {"scripts not an object", packageJson(R"(["dev"])"), std::nullopt},
            {"no scripts", R"({"name": "x"})", std::nullopt},
            {"comments are not JSON", "// app\n" + packageJson(R"({"dev": "vite"})"), std::nullopt},
            {"top level not an object", R"([{"scripts": {"dev": "vite"}}])", std::nullopt},
            {"truncated", R"({"scripts": {"dev": "vite")", std::nullopt},
            {"empty file", "", std::nullopt},
        },
        [](const Row &r) {
            FakeFileAccess fs;
            fs.addFile("/r/app1/package.json", r.package);
            const auto found = scan("/r", 4, fs);
            if (!r.command) {
                EXPECT_TRUE(found.isEmpty());
                return;
            }
            ASSERT_EQ(found.size(), 1);
            EXPECT_EQ(found[0].command, *r.command);
        });
}

TEST(ProjectDetector, RunnerComesFromTheLockFile)
{
    struct Row {
        const char *name;
        QStringList lockFiles;
        QString command;
    };
    // pnpm goes before yarn and yarn before bun, whatever order the files were added in.
    // package-lock.json carries no weight against yarn.lock, and npm is used when no other
    // runner's lock file is there, as in the first test, which has no lock file at all.
    TestTable::forEach<Row>(
        {
            {"pnpm wins over yarn", {"yarn.lock", "pnpm-lock.yaml"}, "pnpm run dev"},
            {"yarn", {"yarn.lock", "package-lock.json"}, "yarn run dev"},
            {"yarn before bun", {"bun.lockb", "yarn.lock"}, "yarn run dev"},
            {"bun binary lock", {"bun.lockb"}, "bun run dev"},
            {"bun text lock", {"bun.lock"}, "bun run dev"},
            {"npm otherwise", {"package-lock.json"}, "npm run dev"},
        },
        [](const Row &r) {
            FakeFileAccess fs;
            fs.addFile("/r/shop/package.json", packageJson(R"({"dev": "vite"})"));
            for (const QString &lock : r.lockFiles)
                fs.addFile("/r/shop/" + lock);
            const auto found = scan("/r", 4, fs);
            ASSERT_EQ(found.size(), 1);
            EXPECT_EQ(found[0].command, r.command);
            // The kind in the id stays npm for every runner, and only the command part changes: a
            // yarn project has the id "npm|/r/shop|yarn run dev".
            EXPECT_EQ(found[0].id, "npm|/r/shop|" + r.command);
        });
}

TEST(ProjectDetector, PackageName)
{
    struct Row {
        const char *name;
        QString folder;
        QByteArray declared;
        QString expected;
    };
    // A plain declared name is used as it stands. A scoped, empty or non-text name gives way to
    // the folder name, and a generic folder name gets its parent in front. So "@acme/web" in
    // /r/shop/web becomes "shop/web", while "@acme/tools" in /r/shop/tools becomes just "tools".
    // Frontend is recognised as generic despite its capital, and keeps its spelling in the result.
    TestTable::forEach<Row>(
        {
            {"declared name", "/r/shop/web", R"("storefront")", "storefront"},
            {"scoped name in a generic folder", "/r/shop/web", R"("@acme/web")", "shop/web"},
            {"scoped name in a plain folder", "/r/shop/tools", R"("@acme/tools")", "tools"},
            {"generic folder compared in lower case", "/r/shop/Frontend", "", "shop/Frontend"},
            {"empty name", "/r/shop/api", R"("")", "shop/api"},
            {"name that is not text", "/r/blog", "42", "blog"},
            {"no name", "/r/blog", "", "blog"},
        },
        [](const Row &r) {
            FakeFileAccess fs;
            fs.addFile(r.folder + "/package.json", packageJson(R"({"dev": "vite"})", r.declared));
            const auto found = scan("/r", 4, fs);
            ASSERT_EQ(found.size(), 1);
            EXPECT_EQ(found[0].name, r.expected);
        });
}

TEST(ProjectDetector, PackagePortIsGuessedFromScriptThenEnvironmentThenConfiguration)
{
    struct Row {
        const char *name;
        QString script;
        QList<std::pair<QString, QByteArray>> files;
        std::optional<quint16> port;
    };
    // The sources are tried in a fixed order: a port written in the script, the environment files,
    // the configuration files, and last the framework's default. "next dev" with PORT=4007 in .env
    // therefore gives 4007, while "vite" with no files falls through to 5173. Several rows add the
    // losing file first, so the order in which files are created cannot explain the result.
    TestTable::forEach<Row>(
        {
            {"script body, not the runner command", "vite", {}, 5173},
            {"known service port in .env is skipped",
             "node server.js",
             {{".env", "DATABASE_PORT=5432\nPORT=4000\n"}},
             4000},
            {".env before .env.local", "node server.js", {{".env.local", "PORT=4001"}, {".env", "PORT=4002"}}, 4002},
            {".env.development when the others have none",
             "node server.js",
             {{".env", "DEBUG=1"}, {".env.development", "PORT=4003"}},
             4003},
            {"environment before configuration",
             "node s.js",
             {{"vite.config.ts", "server: { port: 5999 }"}, {".env.local", "PORT=4004"}},
             4004},
            {"configuration files in their order",
             "node s.js",
             {{"nuxt.config.ts", "port: 3111"}, {"astro.config.mjs", "port: 3222"}},
             3222},
            {"unlisted files are not read", "node s.js", {{".env.production", "PORT=4005"}}, std::nullopt},
            {"command pattern wins over files", "node s.js --port 4444", {{".env", "PORT=4006"}}, 4444},
            {"framework default only after the files", "next dev", {{".env", "PORT=4007"}}, 4007},
            {"invalid UTF-8 is not read", "node s.js", {{".env", "PORT=4008 \xff"}}, std::nullopt},
        },
        [](const Row &r) {
            FakeFileAccess fs;
            // The script is pasted between quotes without escaping, so a row must not use quotes
            // or backslashes in it.
            fs.addFile("/r/shop/package.json", packageJson("{\"dev\": \"" + r.script.toUtf8() + "\"}"));
            for (const auto &[name, text] : r.files)
                fs.addFile("/r/shop/" + name, text);
            const auto found = scan("/r", 4, fs);
            ASSERT_EQ(found.size(), 1);
            EXPECT_EQ(found[0].port, r.port);
        });
}

TEST(ProjectDetector, UnreadableEnvironmentFileIsPassedOver)
{
    FakeFileAccess fs;
    fs.addFile("/r/shop/package.json", packageJson(R"({"dev": "node s.js"})"));
    fs.addFile("/r/shop/.env", "PORT=4100");
    fs.makeUnreadable("/r/shop/.env");
    fs.addFolder("/r/shop/.env.local"); // a folder, not a file
    fs.addFile("/r/shop/.env.development", "PORT=4101");
    // A file that cannot be read must not end the search. .env would give 4100 if it were readable
    // and .env.local is a folder, so the answer has to come from the third name, .env.development.
    const auto found = scan("/r", 4, fs);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].port, 4101);
}

TEST(ProjectDetector, ScriptProject)
{
    FakeFileAccess fs;
    fs.addFile("/r/blog/run.sh", "#!/bin/sh\npython -m http.server 9000\n");
    fs.addFile("/r/quiet/run.sh", "#!/bin/sh\nmake\n");
    // The presence of run.sh is enough to make a project. When its text cannot be read, only the
    // port guess is lost.
    fs.addFile("/r/secret/run.sh", "hugo server");
    fs.makeUnreadable("/r/secret/run.sh");
    const QList<Project> expected{
        Project(std::nullopt, "blog", Project::Kind::script, "/r/blog", "./run.sh", 9000, std::nullopt, "r"),
        Project(std::nullopt, "quiet", Project::Kind::script, "/r/quiet", "./run.sh", std::nullopt, std::nullopt, "r"),
        Project(std::nullopt, "secret", Project::Kind::script, "/r/secret", "./run.sh", std::nullopt, std::nullopt,
                "r"),
    };
    const auto found = scan("/r", 4, fs);
    EXPECT_EQ(found, expected);
    EXPECT_EQ(found.value(0).id, "script|/r/blog|./run.sh");
}

TEST(ProjectDetector, OrderWithinAFolderAndBetweenFolders)
{
    FakeFileAccess fs;
    fs.addFile("/r/run.sh", "serve 3001");
    fs.addFile("/r/package.json", packageJson(R"({"dev": "vite"})"));
    fs.addFile(
        "/r/.claude/launch.json",
        R"({"configurations": [{"name": "a", "runtimeExecutable": "x"}, {"name": "b", "runtimeExecutable": "y"}]})");
    fs.addFile("/r/b/run.sh");
    fs.addFile("/r/a/run.sh");
    fs.addFile("/r/a/z/run.sh");
    fs.addFile("/r/B/run.sh"); // upper case sorts first
    fs.addFile("/r/a/package.json", packageJson(R"({"start": "node s"})"));
    // Within one folder the launch entries come first, in the order of their file, then the
    // package script, then run.sh. A folder comes before its subfolders and its whole branch
    // before the next sibling, so /r/a/z is listed ahead of /r/b.
    EXPECT_EQ(ids(scan("/r", 4, fs)), QStringList({
                                          "launch|/r|x",
                                          "launch|/r|y",
                                          "npm|/r|npm run dev",
                                          "script|/r|./run.sh",
                                          "script|/r/B|./run.sh",
                                          "npm|/r/a|npm run start",
                                          "script|/r/a|./run.sh",
                                          "script|/r/a/z|./run.sh",
                                          "script|/r/b|./run.sh",
                                      }));
}

TEST(ProjectDetector, DepthLimit)
{
    FakeFileAccess fs;
    fs.addFile("/r/run.sh");
    fs.addFile("/r/1/2/3/4/run.sh");
    fs.addFile("/r/1/2/3/4/5/run.sh");
    // The root is depth 0, so /r/1/2/3/4 is at depth 4 and just fits, while the folder 5 below it
    // needs a limit of 5. A limit of 0 still looks at the root itself, and a negative one does not
    // even do that.
    EXPECT_EQ(ids(scan("/r", 4, fs)), QStringList({"script|/r|./run.sh", "script|/r/1/2/3/4|./run.sh"}));
    EXPECT_EQ(ids(scan("/r", 5, fs)).size(), 3);
    EXPECT_EQ(ids(scan("/r", 0, fs)), QStringList({"script|/r|./run.sh"}));
    EXPECT_TRUE(scan("/r", -1, fs).isEmpty());
}

TEST(ProjectDetector, SkippedHiddenAndLinkedFoldersAreNotEntered)
{
    FakeFileAccess fs;
    // Each run.sh sits at depth 2, inside the limit, so it can only be missing because its folder
    // was not entered.
    for (const char *folder : {"node_modules", ".git", ".hidden", "Library", "Downloads", "dist", "tmp", "venv"})
        fs.addFile(QString("/r/%1/app/run.sh").arg(folder));
    fs.addFile("/r/library/run.sh"); // the names are case-sensitive
    fs.addFile("/elsewhere/proj/run.sh");
    fs.addLink("/r/linked", "/elsewhere/proj");
    fs.addFile("/r/real/proj/run.sh");
    // Following this link would list the project a second time as /r/again/proj. That is a
    // different id, so the removal of repeated ids would not hide it.
    fs.addLink("/r/again", "/r/real"); // the same folder through a link
    // A link back to its own parent: a walk that followed it would go round until the depth limit
    // stopped it.
    fs.addLink("/r/loop/self", "/r/loop");
    EXPECT_EQ(ids(scan("/r", 4, fs)), QStringList({"script|/r/library|./run.sh", "script|/r/real/proj|./run.sh"}));
    // The size of the skip list is fixed here, so a change to the list must be matched on this
    // line.
    EXPECT_EQ(skipped().size(), 23);
}

TEST(ProjectDetector, LinkedRunShAndPackageFilesAreRead)
{
    // Only folders are never followed; a linked file is read like any other.
    FakeFileAccess fs;
    fs.addFile("/shared/run.sh", "serve 3005");
    fs.addLink("/r/a/run.sh", "/shared/run.sh");
    const auto found = scan("/r", 4, fs);
    ASSERT_EQ(found.size(), 1);
    // The number appears only in the text of /shared/run.sh, so getting it proves that the file
    // was read through the link.
    EXPECT_EQ(found[0].port, 3005);
}

TEST(ProjectDetector, UnreadableFolderEndsOnlyItsBranch)
{
    FakeFileAccess fs;
    fs.addFile("/r/a/locked/run.sh");
    fs.makeUnreadable("/r/a");
    fs.addFile("/r/b/run.sh");
    // The rest of the scan goes on past a folder that cannot be listed. A missing root is treated
    // the same way and gives an empty list instead of an error.
    EXPECT_EQ(ids(scan("/r", 4, fs)), QStringList({"script|/r/b|./run.sh"}));
    EXPECT_TRUE(scan("/missing", 4, fs).isEmpty());
}

TEST(ProjectDetector, RootWithTrailingSlashAndGroup)
{
    FakeFileAccess fs;
    fs.addFile("/r/code/a/run.sh");
    const auto found = scan("/r/code/", 4, fs);
    ASSERT_EQ(found.size(), 1);
    // The slash at the end of the root must not double up in the path, nor leave the group empty,
    // as taking the text after the last slash of "/r/code/" would.
    EXPECT_EQ(found[0].cwd, "/r/code/a");
    EXPECT_EQ(found[0].group, "code");
}

TEST(ProjectDetector, LaunchConfigurations)
{
    FakeFileAccess fs;
    // The entries mix good and bad members. The number among the arguments of the first entry is
    // dropped and the rest kept, giving "npm run dev". The third entry has no executable and the
    // fifth has an array in its place, so both are passed over without harm to the others.
    fs.addFile("/r/code/shop/.claude/launch.json", R"({
        "version": "0.2.0",
        "configurations": [
            {"name": "web", "runtimeExecutable": "npm", "runtimeArgs": ["run", "dev", 3]},
            {"name": "vite", "runtimeExecutable": "vite", "cwd": "${workspaceFolder}/web", "url": "http://shop.localhost:5173"},
            {"name": "no executable", "runtimeArgs": ["x"]},
            {"runtimeExecutable": "node", "runtimeArgs": ["my server.js", "--name", "it's", "$HOME"], "port": 3000},
            {"name": 7, "runtimeExecutable": ["npm"]}
        ]})");
    const QString folder = "/r/code/shop";
    // An entry without a name is listed as "?". Arguments are quoted one by one and only where
    // needed: --name stays bare, the space and the dollar sign bring single quotes, and the quote
    // in it's is written as '\'' between two quoted pieces.
    const QList<Project> expected{
        Project(std::nullopt, "web", Project::Kind::launch, folder, "npm run dev", std::nullopt, std::nullopt, "code"),
        Project(std::nullopt, "vite", Project::Kind::launch, folder + "/web", "vite", 5173,
                "http://shop.localhost:5173", "code"),
        Project(std::nullopt, "?", Project::Kind::launch, folder, R"(node 'my server.js' --name 'it'\''s' '$HOME')",
                3000, std::nullopt, "code"),
    };
    const auto found = scan("/r/code", 4, fs);
    EXPECT_EQ(found, expected);
    EXPECT_EQ(found.value(0).id, "launch|/r/code/shop|npm run dev");
}

TEST(ProjectDetector, LaunchPortAndFolder)
{
    struct Row {
        const char *name;
        QByteArray members;
        std::optional<quint16> port;
        QString cwd;
    };
    const QString f = "/r/shop";
    // A port is taken only if it is a whole number from 1 to 65535; otherwise it is guessed from
    // the command, and vite gives 5173. Cutting 70000 to 16 bits would have produced 4464 instead.
    // A cwd that is empty or not text falls back to the folder that holds .claude, and a relative
    // one is resolved against it, so "./web/../api" becomes /r/shop/api.
    TestTable::forEach<Row>(
        {
            {"port given", R"("port": 3000)", 3000, f},
            {"highest port", R"("port": 65535)", 65535, f},
            {"port beyond 16 bits is guessed, not cut", R"("port": 70000)", 5173, f},
            {"port 0 is guessed", R"("port": 0)", 5173, f},
            {"negative port is guessed", R"("port": -1)", 5173, f},
            {"fractional port is guessed", R"("port": 3000.5)", 5173, f},
            {"port as text is guessed", R"("port": "3000")", 5173, f},
            {"absolute cwd", R"("cwd": "/srv/app")", 5173, "/srv/app"},
            {"workspace folder expanded everywhere", R"("cwd": "${workspaceFolder}/a${workspaceFolder}")", 5173,
             f + "/a" + f},
            {"relative cwd is below the folder", R"("cwd": "web")", 5173, f + "/web"},
            {"relative cwd with dots", R"("cwd": "./web/../api")", 5173, f + "/api"},
            {"empty cwd", R"("cwd": "")", 5173, f},
            {"cwd that is not text", R"("cwd": 1)", 5173, f},
        },
        [&](const Row &r) {
            FakeFileAccess fs;
            fs.addFile(f + "/.claude/launch.json",
                       R"({"configurations": [{"runtimeExecutable": "vite", )" + r.members + "}]}");
            const auto found = scan("/r", 4, fs);
            ASSERT_EQ(found.size(), 1);
            EXPECT_EQ(found[0].port, r.port);
            EXPECT_EQ(found[0].cwd, r.cwd);
            // The id is built from the resolved folder, not from the text in the file, so
            // different spellings of one folder give one id.
            EXPECT_EQ(found[0].id, "launch|" + r.cwd + "|vite");
        });
}

TEST(ProjectDetector, MalformedLaunchFilesGiveNothing)
{
    // The file is taken as a whole or not at all. The entry 1, which is not an object, costs the
    // valid entry beside it too, unlike an object without an executable, which is merely passed
    // over. Comments and trailing commas are not accepted.
    TestTable::forEach<QByteArray>(
        {
            "// comment\n{\"configurations\": [{\"runtimeExecutable\": \"vite\"}]}",
            R"({"configurations": [{"runtimeExecutable": "vite"},]})",
            R"({"configurations": {"runtimeExecutable": "vite"}})",
            R"({"configurations": [{"runtimeExecutable": "vite"}, 1]})",
            R"([{"runtimeExecutable": "vite"}])",
            R"({"config": [{"runtimeExecutable": "vite"}]})",
            "",
        },
        [](const QByteArray &json) {
            FakeFileAccess fs;
            fs.addFile("/r/.claude/launch.json", json);
            EXPECT_TRUE(scan("/r", 4, fs).isEmpty());
        });
}

TEST(ProjectDetector, LaunchFilesOnlyOfWalkedFolders)
{
    FakeFileAccess fs;
    const QByteArray config = R"({"configurations": [{"runtimeExecutable": "vite"}]})";
    fs.addFile("/r/node_modules/pkg/.claude/launch.json", config);
    fs.addFile("/r/.claude/.claude/launch.json", config);
    fs.addFile("/r/a/b/c/d/e/.claude/launch.json", config);
    fs.addFile("/r/a/b/c/d/.claude/launch.json", config);
    // Of the four files only the one at depth 4 counts. The others belong to a skipped folder, to
    // .claude, which is hidden and so not walked itself, and to a folder at depth 5.
    EXPECT_EQ(ids(scan("/r", 4, fs)), QStringList({"launch|/r/a/b/c/d|vite"}));
}

TEST(ProjectDetector, RepeatedIdsAreListedOnce)
{
    FakeFileAccess fs;
    fs.addFile("/r/.claude/launch.json", R"({"configurations": [
        {"name": "first", "runtimeExecutable": "vite", "cwd": "${workspaceFolder}/web"},
        {"name": "second", "runtimeExecutable": "vite", "cwd": "web"}]})");
    fs.addFile("/r/web/.claude/launch.json", R"({"configurations": [{"name": "third", "runtimeExecutable": "vite"}]})");
    const auto found = scan("/r", 4, fs);
    // All three entries resolve to "launch|/r/web|vite". The first one met is kept, and the root's
    // file is read before the one in /r/web, so the name is "first".
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].name, "first");
}

TEST(ProjectDetector, ShellQuote)
{
    struct Row {
        QString text;
        QString expected;
    };
    // Text made up only of letters, digits and a few harmless signs stays bare, and anything else
    // goes into single quotes. Inside them a quote has to close the quoting, be escaped and open
    // it again: it's becomes 'it'\''s'. Empty text needs '' or the argument would vanish from the
    // command. The letter beyond 16 bits takes two units in a QString, so letters have to be
    // judged by whole code points.
    TestTable::forEach<Row>(
        {
            {"my app", "'my app'"},
            {"it's", R"('it'\''s')"},
            {"", "''"},
            {"./run.sh", "./run.sh"},
            {"--port=3000", "--port=3000"},
            {"a-_./:=@%+,z", "a-_./:=@%+,z"},
            {QString::fromUtf8("café٣"), QString::fromUtf8("café٣")},
            {QString::fromUtf8("\U0001D49C"), QString::fromUtf8("\U0001D49C")}, // a letter beyond 16 bits
            {"$HOME", "'$HOME'"},
            {"~", "'~'"},
            {"a*b", "'a*b'"},
            {"'", R"(''\''')"},
            {QString::fromUtf8("e\u0301"), QString::fromUtf8("'e\u0301'")}, // a combining mark is no letter
        },
        [](const Row &r) {
            // Puts the row's text into the failure message.
            SCOPED_TRACE(r.text.toStdString());
            EXPECT_EQ(shellQuote(r.text), r.expected);
        });
}

TEST(ProjectDetector, ShellQuoteSurvivesAPosixShell)
{
    const QStringList tricky{
        "",        "plain",    "two words", "it's",
        "'",       "''",       "\"",        "$HOME",
        "${PATH}", "`id`",     "$(id)",     "a\nb",
        "\\",      "\\'",      "*",         "~",
        "-n",      "a;b|c&d",  "#x",        "!x",
        "\t tab",  "<in >out", "x=1",       QString::fromUtf8("naïve ünïcode"),
        "%s%%",    "end\\",    " lead",     QString::fromUtf8("\u00a0nbsp"),
    };
    for (const QString &text : tricky) {
        QProcess sh;
        // The quoted text is part of the command line given to -c, so the shell has to parse it.
        // It arrives as an argument of printf and not as its format, so "%s%%" and backslashes are
        // printed unchanged, and %s adds no newline that would upset the comparison.
        sh.start("/bin/sh", {"-c", "printf %s " + shellQuote(text)});
        // Gives up after ten seconds, as a badly quoted text could leave the shell hanging. A
        // failure here ends the whole test, since there is no output to compare.
        ASSERT_TRUE(sh.waitForFinished(10000));
        EXPECT_EQ(sh.exitCode(), 0) << text.toStdString();
        EXPECT_EQ(QString::fromUtf8(sh.readAllStandardOutput()), text) << text.toStdString();
    }
}
