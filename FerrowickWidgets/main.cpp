/*
 * Starts the widget program: it names the application, parses the options, connects the host's
 * links to an opener on the session bus and runs the event loop. With print-text set, it also
 * writes one line per window to standard output, first for the initial contents and then for each
 * change. The opener is declared before the host and so outlives it.
 */
#include "Core/WidgetSnapshot.h"
#include "FerrowickWidgets/Provider.h"
#include "FerrowickWidgets/WidgetHost.h"
#include "Platform/desktop/AppIdentity.h"
#include "Platform/desktop/WidgetKit.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QScreen>

#include <csignal>
#include <cstdio>

namespace {
void printTexts(const WidgetWindow &window)
{
    const QString family = window.family() == Platform::WidgetKit::WidgetFamily::systemSmall ? QStringLiteral("small")
                                                                                             : QStringLiteral("medium");
    // A servers widget with an empty list prints "servers/medium: Local servers | Nothing
    // listening."
    const QString line = window.widget().kind + u'/' + family + QStringLiteral(": ") +
                         window.texts().join(QStringLiteral(" | ")) + u'\n';
    std::fputs(line.toUtf8().constData(), stdout);
    // Output to a pipe is buffered in blocks; without the flush a reader would get the lines late.
    std::fflush(stdout);
}
} // namespace

int main(int argc, char **argv)
{
    // With the signal ignored, writing to a pipe whose reader has gone returns an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ferrowick-widgets"));
    QApplication::setApplicationDisplayName(QStringLiteral("Ferrowick Widgets"));
    QApplication::setApplicationVersion(Platform::AppIdentity::version());

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Shows Ferrowick's memory and servers widgets on the desktop."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption printText(QStringLiteral("print-text"),
                                       QStringLiteral("Print each widget's text whenever it changes."));
    parser.addOption(printText);
    // Handles help, version and unknown options by itself and exits, so the name and version have
    // to be set earlier.
    parser.process(app);

    const QDBusConnection bus = QDBusConnection::sessionBus();
    // A click reaches the running application, or starts the one installed
    // beside this program.
    Platform::WidgetKit::LinkOpener opener(bus, Platform::AppIdentity::busName(), Platform::AppIdentity::objectPath(),
                                           QCoreApplication::applicationDirPath() + QStringLiteral("/ferrowick"));
    WidgetHost host(Provider(), Platform::WidgetKit::containerURL(Core::WidgetSnapshot::appGroup), bus);
    QObject::connect(&host, &WidgetHost::linkActivated, &opener, &Platform::WidgetKit::LinkOpener::open);
    if (parser.isSet(printText)) {
        // The host's first reload ran in its constructor, before this connection, so the loop
        // prints those contents.
        QObject::connect(&host, &WidgetHost::contentChanged, &host, [](WidgetWindow *window) { printTexts(*window); });
        for (const auto &window : host.windows())
            printTexts(*window);
    }
    const QScreen *screen = QGuiApplication::primaryScreen();
    // primaryScreen() is null when no screen is present; the fixed rectangle then serves for the
    // placement.
    host.show(screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800));
    return app.exec();
}
