/*
 * Runs real tools through Shell::run, Shell::runAsync and Shell::which and compares the captured
 * output, the status and the paths found. Most cases go through sh(), which hands a script to
 * /bin/sh, with ten seconds to finish unless the case says otherwise. The expected status is the
 * tool's exit code, the number of the signal that ended it, or -1 when it could not be launched.
 * Cases that need files build them in a QTemporaryDir of their own, and running() reads /proc to
 * tell whether a process outlived the call.
 */
#include "Ferrowick/services/Shell.h"

#include "common/Table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <signal.h>

namespace {

Shell::Result sh(const QString &script, double timeout = 10, const std::optional<QString> &cwd = std::nullopt)
{
    return Shell::run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, cwd, timeout);
}

// A failed ASSERT leaves only this helper, not the test that called it. The permissions are set
// after the file is closed, so the umask has no say in them.
void makeFile(const QString &path, QFile::Permissions permissions)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    f.close();
    ASSERT_TRUE(f.setPermissions(permissions));
}

// Alive and not a zombie waiting for whoever reaps it.
bool running(pid_t pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // The program name stands in parentheses and may itself hold spaces or a ')', so the state
    // letter is looked for after the last one: "42 (a) b) S 1" gives "S". Empty text means the
    // process went away between the open and the read.
    const QByteArray text = stat.readAll();
    return !text.isEmpty() && text.mid(text.lastIndexOf(')') + 2, 1) != "Z";
}

// The two sets differ only in the owner's execute bit, so that bit alone decides the cases built
// on them.
constexpr auto executable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr auto plain = QFile::ReadOwner | QFile::WriteOwner;

} // namespace

TEST(Shell, CapturesBothStreamsAndTheExitStatus)
{
    EXPECT_EQ(sh("printf out; printf err >&2; exit 3"), (Shell::Result{"out", "err", 3}));
    // Arguments are passed as they are, one element each, with no shell in between.
    EXPECT_EQ(Shell::run("/bin/echo", {"a b", "$HOME", "*"}, std::nullopt, 10).stdout, "a b $HOME *\n");
    // Standard input is the null device: a reader sees end of file at once.
    EXPECT_EQ(Shell::run("/bin/cat", {}, std::nullopt, 10), (Shell::Result{"", "", 0}));
}

TEST(Shell, DrainsALargeStandardErrorBesideStandardOutput)
{
    // 300000 bytes are more than a pipe holds by default on Linux. If standard error were not read
    // while the tool runs, tr would block on its write and the shell would never reach the echo.
    const auto r = sh("head -c 300000 /dev/zero | tr '\\000' e >&2; echo done");
    EXPECT_EQ(r.stdout, "done\n");
    EXPECT_EQ(r.stderr, QString(300000, QLatin1Char('e')));
    EXPECT_EQ(r.status, 0);
}

TEST(Shell, RepairsInvalidUtf8)
{
    // The shell's printf turns the octal escapes into bytes. \377 cannot occur in UTF-8 and
    // becomes U+FFFD, while \303\251 is a valid pair and stays one letter.
    EXPECT_EQ(sh("printf 'a\\377b\\303\\251'").stdout, QStringLiteral("a\uFFFDb\u00E9"));
}

TEST(Shell, ToolsGetTheDefaultBrokenPipeBehaviour)
{
    // We ignore SIGPIPE ourselves; the tool must not inherit that, or `yes`
    // would complain about a broken pipe instead of ending quietly.
    const auto r = sh("yes | head -c 6");
    // Six bytes are three lines of "y" and a newline; head then exits, and the next write of yes
    // meets the closed pipe.
    EXPECT_EQ(r.stdout, "y\ny\ny\n");
    EXPECT_EQ(r.stderr, "");
}

TEST(Shell, LaunchFailuresGiveMinusOneAndTheReason)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    makeFile(dir.filePath("plain"), plain);
    struct Row {
        const char *name;
        QString tool;
        std::optional<QString> cwd;
    };
    TestTable::forEach<Row>(
        {
            {"missing tool", dir.filePath("nothing-here"), std::nullopt},
            {"not executable", dir.filePath("plain"), std::nullopt},
            {"a folder", dir.path(), std::nullopt},
            {"missing working directory", "/bin/true", dir.filePath("gone")},
        },
        [](const Row &r) {
            const auto result = Shell::run(r.tool, {}, r.cwd, 10);
            EXPECT_EQ(result.status, -1);
            EXPECT_EQ(result.stdout, "");
            // The line names the tool even when the working directory is what is missing. The size
            // check below asks for text after the ": ", so a bare prefix would fail.
            EXPECT_TRUE(result.stderr.startsWith(r.tool + ": ")) << result.stderr.toStdString();
            EXPECT_GT(result.stderr.size(), r.tool.size() + 2);
        });
}

TEST(Shell, HonoursTheWorkingDirectory)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The temporary folder may be reached through a link, and pwd -P prints the physical path, so
    // the expected path has to be resolved as well.
    const QString canonical = QFileInfo(dir.path()).canonicalFilePath();
    EXPECT_EQ(Shell::run("/bin/pwd", {"-P"}, dir.path(), 10).stdout, canonical + "\n");
    EXPECT_EQ(Shell::run("/bin/pwd", {"-P"}, std::nullopt, 10).stdout,
              QFileInfo(QDir::currentPath()).canonicalFilePath() + "\n");
}

TEST(Shell, ATimeOutEndsTheToolWithSigterm)
{
    // exec puts sleep in the shell's place, so the signal ends the very process whose status is
    // read. What was printed before the deadline is kept.
    const auto r = sh("printf before; exec sleep 30", 1);
    EXPECT_EQ(r.status, SIGTERM);
    EXPECT_EQ(r.stdout, "before");
    // A tool that ends before its deadline is not signalled.
    EXPECT_EQ(sh("sleep 0.2; exit 4", 5).status, 4);
}

TEST(Shell, AToolThatIgnoresSigtermIsKilled)
{
    // An ignored signal stays ignored in the programs a shell starts, so SIGTERM ends neither the
    // shell nor its sleep, and the status is that of the later SIGKILL.
    const auto r = sh("trap '' TERM; sleep 30", 1);
    EXPECT_EQ(r.status, SIGKILL);
}

TEST(Shell, ABackgroundChildHoldingTheOutputDoesNotHoldTheCaller)
{
    // No time-out here: the tool itself exits at once and its child lives on,
    // still there when the call returns.
    const auto r = sh("sleep 30 & echo $!", 30);
    EXPECT_EQ(r.status, 0);
    const pid_t child = r.stdout.trimmed().toInt();
    // toInt() gives 0 for text that is no number, and kill() on 0 would signal our whole process
    // group; this check has to come before the kill below.
    ASSERT_GT(child, 1);
    EXPECT_TRUE(running(child));
    ::kill(child, SIGKILL); // started by this test

    // After a time-out, a child that ignores SIGTERM is killed with the group:
    // the call returns as it dies, long before its hour is up.
    const auto late = sh("(trap '' TERM; exec sleep 3600) & echo $!; sleep 3600", 1);
    // The status belongs to the shell, which did not ignore SIGTERM; only its background child
    // did.
    EXPECT_EQ(late.status, SIGTERM);
    const pid_t stubborn = late.stdout.trimmed().toInt();
    ASSERT_GT(stubborn, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !running(stubborn); }, 10000));
}

TEST(Shell, RunsAsynchronouslyOnThePool)
{
    auto future = Shell::runAsync("/bin/sh", {"-c", "printf async"}, std::nullopt, 10);
    future.waitForFinished();
    EXPECT_EQ(future.result(), (Shell::Result{"async", "", 0}));
}

TEST(Shell, WhichPrefersCandidatesThenTheFoldersInOrder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString first = root.filePath("local"), second = root.filePath("brew"), third = root.filePath("usr");
    for (const auto &d : {first, second, third})
        QDir().mkpath(d);
    makeFile(second + "/onlybrew", executable);
    makeFile(first + "/both", executable);
    makeFile(second + "/both", executable);
    // The same name is plain in the first folder and executable in the third: a match that cannot
    // be run must not end the search.
    makeFile(first + "/notexec", plain);
    makeFile(third + "/notexec", executable);
    makeFile(root.filePath("candidate"), executable);
    makeFile(root.filePath("plaincandidate"), plain);
    // A folder normally has execute bits too, so the permission alone would not rule it out.
    QDir().mkpath(first + "/folder");
    const QStringList dirs{first, second, third};

    struct Row {
        const char *name;
        QString tool;
        // Full paths, tried before the folders; a candidate's file name need not be the tool's.
        QStringList candidates;
        std::optional<QString> expected;
    };
    TestTable::forEach<Row>(
        {
            {"only in the second folder", "onlybrew", {}, second + "/onlybrew"},
            {"first folder wins", "both", {}, first + "/both"},
            {"non-executable skipped", "notexec", {}, third + "/notexec"},
            {"a folder is not a tool", "folder", {}, std::nullopt},
            {"candidate first", "both", {root.filePath("candidate")}, root.filePath("candidate")},
            {"non-executable candidate skipped",
             "both",
             {root.filePath("plaincandidate"), root.filePath("nope")},
             first + "/both"},
            {"nowhere", "absent", {}, std::nullopt},
        },
        [&](const Row &r) { EXPECT_EQ(Shell::which(r.tool, r.candidates, dirs), r.expected); });

    EXPECT_EQ(Shell::searchDirectories(),
              QStringList({"/usr/local/bin", "/opt/homebrew/bin", "/usr/bin", "/bin", "/usr/sbin", "/sbin"}));
}
