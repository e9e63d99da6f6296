/*
 * Checks how Toolchain recognises developer programs from a process's path or first argument, and
 * how it picks the label shown for one. The name table is tested for its form first; matches() and
 * label() are then driven by rows of paths that probe prefixes, exact names and letter case.
 * Recognition and labelling are separate questions: vite is recognised as a first argument, yet as
 * a path it has no label of its own and keeps the process name.
 */
#include "Core/Toolchain.h"
#include "common/Table.h"

using namespace Core;

TEST(Toolchain, NamesTable)
{
    // The size is pinned, so adding or removing a name means changing this count as well.
    const auto &names = Toolchain::names();
    EXPECT_EQ(names.size(), 51);
    for (const char *n : {"node", "redis-server", "swift-frontend", "beam.smp", "php-fpm", "ng", "nuxt"})
        EXPECT_TRUE(names.contains(n)) << n;
    // Candidates are lower-cased before the lookup, which is why NODE finds "node"; an entry with
    // a capital letter could not be found that way.
    for (const QString &n : names)
        EXPECT_EQ(n, n.toLower());
}

// Either the last component of the path or that of the first argument is enough for a match. Some
// names match as prefixes (python3.12, nodemon), others only as a whole (go but not gopls).
TEST(Toolchain, Matches)
{
    struct Row {
        const char *name; // the path
        QStringList arguments;
        bool expected;
    };
    TestTable::forEach<Row>(
        {
            {"/opt/homebrew/Cellar/node/22/bin/NODE", {}, true}, // lower-cased first
            {"/bin/sh", {"/usr/local/bin/vite", "--port", "5173"}, true},
            {"/bin/sh", {}, false},
            {"/bin/sh", {"-c", "vite"}, false}, // only the first argument counts
            {"/usr/bin/python3.12", {}, true},
            {"/usr/local/bin/nodemon", {}, true},
            {"/usr/bin/php8.3", {}, true},
            {"/usr/local/bin/rubocop", {}, false}, // "ruby" prefix, not "rub"
            {"/usr/local/bin/gopls", {}, false},   // "go" is exact
            {"/usr/local/bin/go", {}, true},
            {"/usr/bin/ssh", {"ssh", "host"}, false},
            {"/usr/local/bin/node/", {}, true}, // trailing slash ignored
            {"", {"python3", "manage.py"}, true},
            {"", {""}, false},
            // Names beyond plain ASCII or longer than a short buffer take the
            // full Unicode lower-casing: the Kelvin sign lower-cases to "k".
            {"/usr/bin/webpac\u212A", {}, true},
            {"/usr/bin/n\u00F6de", {}, false},
            {"/bin/sh", {"/usr/bin/webpac\u212A"}, true},
            {"/usr/bin/python3-with-a-name-longer-than-any-buffer", {}, true},
            {"/usr/bin/python3-with-a-name-longer-than-any-buffer-and-then-much-longer-still-past-two-hundred-and-"
             "fifty-six-characters-which-is-no-limit-at-all-for-a-file-name-on-linux-where-names-run-to-two-hundred-"
             "and-fifty-five-bytes-though-a-command-line-may-name-a-longer-one-xxxxxxxxxxxxxxxxxxxxxxxxx",
             {},
             true},
        },
        [](const Row &r) {
            // The Kelvin sign and the o-umlaut are several bytes each in the row's text, so it has
            // to be decoded as UTF-8 before the call.
            EXPECT_EQ(Toolchain::matches(QString::fromUtf8(r.name), r.arguments), r.expected) << r.name;
        });
}

TEST(Toolchain, Label)
{
    struct Row {
        const char *name; // the path
        const char *expected;
    };
    TestTable::forEach<Row>(
        {
            {"/usr/local/bin/node", "Node"},
            {"/usr/local/bin/nodemon", "Node"},
            {"/usr/bin/bun", "Bun"},
            {"/usr/bin/deno", "Deno"},
            {"/usr/bin/python3.11", "Python"},
            {"/usr/bin/RUBY", "Ruby"},
            {"/usr/bin/java", "Java"},
            {"/usr/local/go/bin/go", "Go"},
            {"/usr/bin/gopls", "proc-name"}, // "go" is an exact test
            {"/usr/sbin/php-fpm8.2", "PHP"},
            {"/usr/bin/dotnet", ".NET"},
            {"/usr/lib/postgresql/15/bin/postgres", "Postgres"},
            {"/usr/bin/redis-server", "Redis"},
            {"/usr/bin/mongod", "MongoDB"},
            {"/usr/sbin/mysqld", "MySQL"},
            {"/usr/sbin/mariadbd", "MySQL"},
            {"/Applications/Docker.app/Contents/MacOS/com.docker.backend", "Docker"},
            {"/usr/bin/dockerd", "Docker"},
            {"/usr/bin/node-docker", "Node"}, // first matching row wins
            {"/usr/bin/vite", "proc-name"},
            {"", "proc-name"},
        },
        [](const Row &r) {
            ProcessSample s;
            // The same name in each row makes "proc-name" mean that no label rule matched the path
            // and label() fell back to the sample's own name.
            s.name = "proc-name";
            s.path = r.name;
            EXPECT_EQ(Toolchain::label(s), r.expected);
        });
}
