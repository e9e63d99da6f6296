/*
 * Checks which login session ids are found for this process from three sources: the session id
 * variable, the cgroup file and the audit sessionid file. Each row builds a throwaway proc tree
 * with a self folder, so the machine's real session plays no part, and compares the returned list
 * with the row's. An id named by several sources is listed once, and a source that names no
 * session adds nothing.
 */
#include "Platform/session/LoginSession.h"
#include "common/Table.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(LoginSession, TheSessionsThisProcessBelongsTo)
{
    struct Row {
        const char *name;
        const char *xdgSessionId;
        const char *cgroup;    // nullptr: no such file
        const char *sessionid; // nullptr: no such file
        QStringList ids;
    };
    // The audit id 4294967295 is -1 as an unsigned number, the kernel's value for "not set", so
    // that row expects no ids.
    TestTable::forEach<Row>(
        {{"all three, once each", "4", "0::/user.slice/user-1000.slice/session-4.scope\n", "4\n", {"4"}},
         {"started by the desktop in a unit of its own",
          "2",
          "0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-x-1.scope\n",
          "2",
          {"2"}},
         {"a login without the variable", "", "0::/user.slice/user-1000.slice/session-7.scope\n", "7", {"7"}},
         {"no audit session", "", "1:name=systemd:/\n0::/init.scope\n", "4294967295\n", {}},
         {"nothing readable", "", nullptr, nullptr, {}}},
        [](const Row &r) {
            QTemporaryDir proc;
            ASSERT_TRUE(proc.isValid());
            QDir(proc.path()).mkdir("self");
            auto write = [&](const char *name, const char *text) {
                if (!text)
                    return;
                QFile f(proc.filePath(QStringLiteral("self/") + QLatin1String(name)));
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(text);
            };
            write("cgroup", r.cgroup);
            write("sessionid", r.sessionid);
            EXPECT_EQ(Platform::LoginSession::ownSessions(proc.path(), QString::fromLatin1(r.xdgSessionId)), r.ids);
        });
}
