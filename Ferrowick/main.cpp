#include <QApplication>

#include <csignal>

int main(int argc, char **argv)
{
    // Writes to closed pipes and sockets must fail with EPIPE, never kill us.
    std::signal(SIGPIPE, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ferrowick"));
    QApplication::setOrganizationName(QStringLiteral("Ferrowick"));
    QApplication::setQuitOnLastWindowClosed(false);
    return app.exec();
}
