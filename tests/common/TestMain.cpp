#include <QApplication>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>

// One QApplication for every test program: widget tests need it, and the
// offscreen platform keeps it headless.
int main(int argc, char **argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleMock(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
