// Project detection and build-artifact finding on a real folder tree, for
// what only a real file system shows: linked folders and folders that cannot
// be read.
#include "Core/ProjectArtifacts.h"
#include "Core/ProjectDetector.h"
#include "Platform/files/LocalFileAccess.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Creates the parent folders first, so a test can list files in any order. A failed open returns
// from this helper only; the calling test goes on with the failure recorded.
void writeFile(const QString &path, const QByteArray &data, std::optional<qint64> mtime = std::nullopt)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.flush(); // a later write would set the time again
    if (mtime)
        f.setFileTime(QDateTime::fromSecsSinceEpoch(*mtime), QFileDevice::FileModificationTime);
}

// Unlike writeFile, this makes no parent folders: the folder that holds the link must already
// exist.
void link(const QString &target, const QString &path) { ASSERT_TRUE(QFile::link(target, path)) << path.toStdString(); }

// Runs `body` where folder permissions are enforced. Root ignores them, so
// as root the body runs in a child process that has given root up. Nothing
// when that cannot be arranged.
std::optional<QByteArray> withPermissions(const std::function<QByteArray()> &body)
{
    if (::geteuid() != 0)
        return body();
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0)
        return std::nullopt;
    // The child leaves through _exit on every path. Returning would run the rest of the test a
    // second time, and the child's copy of the QTemporaryDir would try to remove the tree the
    // parent still uses.
    if (pid == 0) {
        ::close(fds[0]);
        // The group goes first: once the user is changed, the process may no longer change its
        // group.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const QByteArray out = body();
        // A write to a pipe may take only part of the data, so the rest is sent from where the
        // last one stopped.
        for (qsizetype done = 0; done < out.size();) {
            const ssize_t n = ::write(fds[1], out.constData() + done, size_t(out.size() - done));
            if (n <= 0)
                ::_exit(3);
            done += n;
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    QByteArray out;
    char buf[4096];
    ssize_t n;
    // Reads to the end before waiting for the child: output larger than the pipe holds would
    // otherwise block the child in write and the parent in waitpid. The end is only seen because
    // the parent has closed its own write end.
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, n);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that was killed or could not give up root counts as "not arranged", so partial
    // output is never returned.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return out;
}

} // namespace

// Everything under "outside" can be reached from the root only through links, so any of it in the
// result means a link was followed. The link named "loop" leads back to the root itself.
TEST(ProjectWalk, LinkedFoldersAreNeverFollowedAndUnreadableOnesEndTheirBranch)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    // Let an unprivileged child see the tree.
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);
    const QString root = tmp.path() + "/code";
    const QString outside = tmp.path() + "/outside";

    writeFile(root + "/shop/package.json", R"({"scripts": {"dev": "vite"}})");
    writeFile(root + "/shop/node_modules/pkg/index.js", "");
    writeFile(root + "/shop/dist/app.js", "");
    writeFile(outside + "/proj/run.sh", "serve 3001");
    writeFile(outside + "/node_modules/pkg/index.js", "");
    writeFile(outside + "/lib/node_modules/pkg/index.js", "");
    link(outside + "/proj", root + "/linked");
    link(outside + "/node_modules", root + "/shop/web-modules");
    QDir().mkpath(root + "/shop/web");
    link(outside + "/node_modules", root + "/shop/web/node_modules");
    link(outside + "/lib", root + "/shop/lib");
    link(root, root + "/shop/loop");
    writeFile(root + "/locked/app/run.sh", "serve 3002");
    writeFile(root + "/zeta/run.sh", "serve 3003");
    const QByteArray locked = QFile::encodeName(root + "/locked");
    // Locked only after its contents are written, since an ordinary user could no longer create
    // files in it.
    ASSERT_EQ(::chmod(locked.constData(), 0), 0);

    // The body may run in another process, where a failed expectation would be lost to this one.
    // It therefore only gathers text, and all checks are made on the returned bytes.
    const auto result = withPermissions([&] {
        const Platform::LocalFileAccess fm;
        // If the folder can be listed despite mode 0, permissions are not enforced here and the
        // test has nothing to show.
        if (fm.contentsOfDirectory(root + "/locked"))
            return QByteArray("listable");
        QStringList lines;
        for (const Core::Project &p : Core::ProjectDetector::scan(root, 4, fm))
            lines << p.id;
        lines << "--";
        for (const Core::ProjectArtifact &a : Core::ProjectArtifacts::find(root + "/shop", 3, fm))
            lines << a.relative;
        return lines.join('\n').toUtf8();
    });
    ::chmod(locked.constData(), 0755);

    // The mode is put back before this point, so the temporary folder can be removed even when the
    // test is skipped.
    if (!result || *result == "listable")
        GTEST_SKIP() << "cannot run where folder permissions are enforced";
    // "locked/app" is missing but "zeta" is there: an unreadable folder ends its own branch, not
    // the whole scan.
    EXPECT_EQ(QString::fromUtf8(*result).split('\n'), QStringList({
                                                          "npm|" + root + "/shop|npm run dev",
                                                          "script|" + root + "/zeta|./run.sh",
                                                          "--",
                                                          "dist",
                                                          "node_modules",
                                                      }));
}

TEST(ProjectWalk, LastTouchedOnARealTree)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString p = tmp.path();
    writeFile(p + "/package.json", "{}", 1'000'000);
    writeFile(p + "/src/main.ts", "", 1'500'000);
    writeFile(p + "/node_modules/pkg/index.js", "", 2'000'000);
    writeFile(p + "/.git/index", "", 2'000'000);
    writeFile(p + "/Tool.app/inner", "", 2'000'000);
    const Platform::LocalFileAccess fm;
    // The files at 2'000'000 lie in node_modules, .git and an .app folder and do not count, which
    // leaves main.ts at 1'500'000. The folders were created just now, so their own times cannot
    // count either.
    EXPECT_EQ(Core::ProjectArtifacts::lastTouched(p, 5000, fm), Core::Date{1'500'000});
    EXPECT_EQ(Core::ProjectArtifacts::lastTouched(p + "/missing", 5000, fm), std::nullopt);
}
