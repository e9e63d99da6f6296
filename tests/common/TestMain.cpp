#ifdef FERROWICK_TEST_WIDGETS
#include <QApplication>
#else
#include <QGuiApplication>
#endif
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

bool listsTests(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0)
            return true;
    }
    return false;
}

// Every test program runs on a session bus of its own, made from a
// configuration with no service folders, whoever starts it (ctest, a
// developer's shell inside a desktop session): no test reaches the desktop's
// bus or starts anything the user installed. The bus ends with the program.
void runOnOwnBus(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("FERROWICK_TEST_BUS") || listsTests(argc, argv))
        return;
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return;
    self[length] = '\0';
    ::setenv("FERROWICK_TEST_BUS", "1", 1);
    std::string config = "--config-file=" FERROWICK_TEST_BUS_CONFIG;
    std::vector<char *> args{const_cast<char *>("dbus-run-session"), config.data(), const_cast<char *>("--"), self};
    for (int i = 1; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    // No dbus-run-session: run without a bus rather than on the desktop's.
    std::fprintf(stderr, "dbus-run-session not found: running without a session bus\n");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace

// One application object for every test program: a QApplication where the
// tests build widgets, a QGuiApplication for the engine's tests, which link no
// widget library. The offscreen platform keeps either headless.
int main(int argc, char **argv)
{
    runOnOwnBus(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleMock(&argc, argv);
#ifdef FERROWICK_TEST_WIDGETS
    QApplication app(argc, argv);
#else
    QGuiApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
