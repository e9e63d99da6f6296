/*
 * Checks how a session's unix sockets are worked out from its environment and then traced to the
 * processes that listen on them. The environment gives a list of expected sockets, the socket
 * table in procfs turns these into inodes, and the inodes lead to the pids holding them. The first
 * tests feed fixed text to the first two steps. The last one opens real sockets and runs the whole
 * path against /proc, expecting to find itself.
 */
#include "Platform/session/SessionSockets.h"
#include "common/Table.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

using Platform::SessionSockets::Socket;

namespace {

// A listening unix socket of this process, closed with the object.
struct Listening {
    explicit Listening(const QByteArray &name, bool abstract)
    {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zeroing the address supplies both the end of a path name and the leading zero byte of an
        // abstract one, so neither is written below.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // An abstract name starts with a zero byte where procfs shows "@".
        std::memcpy(address.sun_path + (abstract ? 1 : 0), name.constData(), size_t(name.size()));
        // An abstract name is as long as the length says, with no terminator, so passing the whole
        // structure would make trailing zeros part of the name. With sun_path at offset 2, a 25
        // byte abstract name gives 2 + 1 + 25 = 28.
        const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + name.size());
        // The first failing call ends the chain and leaves ok false, which the test checks before
        // it relies on the socket.
        ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), length) == 0 && ::listen(fd, 4) == 0;
    }
    ~Listening()
    {
        // Closing frees an abstract name at once, while a path name stays behind as a file for the
        // temporary folder to remove.
        if (fd >= 0)
            ::close(fd);
    }
    int fd = -1;
    bool ok = false;
};

} // namespace

TEST(SessionSockets, TheSessionsSocketsFromItsEnvironment)
{
    const QHash<QString, QString> environment{
        {"DISPLAY", ":3.0"},
        {"WAYLAND_DISPLAY", "wayland-1"},
        {"XDG_RUNTIME_DIR", "/run/user/1000"},
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus;unix:abstract=/tmp/dbus-Ab12,guid=99;tcp:host=x"},
        {"SSH_AUTH_SOCK", "/tmp/ssh-XYZ/agent.42"},
    };
    // In a Socket the second value marks the path as a prefix and the third marks a display
    // socket. ":3.0" loses its screen number and gives X3 twice, as a file and as an abstract
    // name. Of the three bus addresses the tcp one gives nothing, and the guid after the comma is
    // dropped. The last four entries come from the runtime folder alone.
    const QList<Socket> expected{
        {"/tmp/.X11-unix/X3", false, true},
        {"@/tmp/.X11-unix/X3", false, true},
        {"/run/user/1000/wayland-1", false, true},
        {"/run/user/1000/bus"},
        {"@/tmp/dbus-Ab12"},
        {"/tmp/ssh-XYZ/agent.42"},
        {"/run/user/1000/pulse/native"},
        {"/run/user/1000/pipewire-", true},
        {"/run/user/1000/at-spi/", true},
        {"/run/user/1000/keyring/", true},
    };
    EXPECT_EQ(Platform::SessionSockets::fromEnvironment(environment), expected);
}

TEST(SessionSockets, OnlyALocalDisplayHasSocketsHere)
{
    struct Row {
        const char *display;
        bool local;
    };
    // A host before the colon, even localhost, means a TCP connection and so no socket file here;
    // the word "unix" is the exception. ":x" has no display number.
    TestTable::forEach<Row>({{":0", true},
                             {"unix:7", true},
                             {":12.1", true},
                             {"otherhost:0", false},
                             {"localhost:10.0", false},
                             {":x", false},
                             {"", false}},
                            [](const Row &r) {
                                const auto sockets = Platform::SessionSockets::fromEnvironment(
                                    {{"DISPLAY", QString::fromLatin1(r.display)}});
                                EXPECT_EQ(!sockets.isEmpty(), r.local);
                                for (const Socket &s : sockets)
                                    EXPECT_TRUE(s.display);
                            });
    // A relative Wayland name needs the runtime folder.
    EXPECT_TRUE(Platform::SessionSockets::fromEnvironment({{"WAYLAND_DISPLAY", "wayland-0"}}).isEmpty());
    // An absolute Wayland name is used as it is, without a runtime folder.
    EXPECT_EQ(Platform::SessionSockets::fromEnvironment({{"WAYLAND_DISPLAY", "/tmp/w-0"}}),
              QList<Socket>({{"/tmp/w-0", false, true}}));
}

TEST(SessionSockets, ListeningSocketsOfTheTable)
{
    // Flags of 00010000 mark a listening socket. Inode 1002 has the same path as 1001 but lacks
    // that flag. Inode 1006 has a space in its path, so the path is the whole rest of the line,
    // and 1007 has no path. The last line would match "/tmp/a socket" too, but its flags are not a
    // hex number, so it is skipped.
    const QByteArray table =
        "Num       RefCount Protocol Flags    Type St Inode Path\n"
        "0000000000000000: 00000002 00000000 00010000 0001 01 1001 /run/user/1000/pulse/native\n"
        "0000000000000000: 00000003 00000000 00000000 0001 03 1002 /run/user/1000/pulse/native\n"
        "0000000000000000: 00000002 00000000 00010000 0001 01 1003 @/tmp/.X11-unix/X0\n"
        "0000000000000000: 00000002 00000000 00010000 0001 01 1004 /run/user/1000/pipewire-0\n"
        "0000000000000000: 00000002 00000000 00010000 0005 01 1005 /run/user/1000/pipewire-0-manager\n"
        "0000000000000000: 00000002 00000000 00010000 0001 01 1006 /tmp/a socket\n"
        "0000000000000000: 00000002 00000000 00010000 0001 01 1007\n"
        "0000000000000000: 00000002 00000000 00010000 0001 01 1008 /run/user/1000/pipewire\n"
        "a line that does not parse\n"
        "0000000000000000: 00000002 00000000 zz010000 0001 01 1009 /tmp/a socket";
    struct Row {
        Socket socket;
        QList<quint64> inodes;
    };
    // The prefix "pipewire-" takes in 1004 and 1005, whatever their socket type, but not 1008,
    // which lacks the dash. An empty path matches nothing, not even the nameless 1007.
    TestTable::forEach<Row>(
        {{{"/run/user/1000/pulse/native"}, {1001}}, // the accepted connection is no listener
         {{"@/tmp/.X11-unix/X0"}, {1003}},
         {{"/tmp/.X11-unix/X0"}, {}},
         {{"/run/user/1000/pipewire-", true}, {1004, 1005}},
         {{"/tmp/a socket"}, {1006}},
         {{""}, {}}},
        [&](const Row &r) { EXPECT_EQ(Platform::SessionSockets::listeningInodes(table, r.socket), r.inodes); });
}

TEST(SessionSockets, TheProcessHoldingAListeningSocketIsItsListener)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray path = dir.filePath("native").toUtf8();
    Listening named(path, false);
    // Abstract names are shared by the whole network namespace, so the pid keeps two runs at the
    // same time from colliding.
    const QByteArray abstract = "ferrowick-session-test-" + QByteArray::number(::getpid());
    Listening hidden(abstract, true);
    ASSERT_TRUE(named.ok && hidden.ok);

    // Only the abstract socket is marked as a display, so the display set below is filled through
    // that one alone.
    const QList<Socket> sockets{{QString::fromUtf8(path)}, {u'@' + QString::fromUtf8(abstract), false, true}};
    const auto found = Platform::SessionSockets::listeners(QStringLiteral("/proc"), ::geteuid(), sockets);
    EXPECT_EQ(found.all, QSet<qint32>{qint32(::getpid())});
    EXPECT_EQ(found.display, QSet<qint32>{qint32(::getpid())});
    // Two sockets held by one process: one pid in the sets above, but two inodes.
    EXPECT_EQ(found.inodes.size(), 2);
    EXPECT_EQ(Platform::SessionSockets::currentInodes(QStringLiteral("/proc"), sockets), found.inodes);

    // Nobody listens on a name that was never bound.
    const QList<Socket> none{{dir.filePath("other")}};
    EXPECT_TRUE(Platform::SessionSockets::listeners(QStringLiteral("/proc"), ::geteuid(), none).all.isEmpty());
}
