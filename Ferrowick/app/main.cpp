#include "Ferrowick/app/AppDelegate.h"
#include "Ferrowick/app/FerrowickApp.h"
#include "Ferrowick/ui/Theme.h"
#include "Platform/base/Allocator.h"
#include "Platform/desktop/AppIdentity.h"
#include "Platform/session/SingleInstance.h"
#include "Platform/session/TerminationSignals.h"

#include <QApplication>
#include <QDBusConnection>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {
// Arguments that look like links of our scheme; the delegate judges them.
QStringList linkArguments(const QStringList &arguments)
{
    QStringList links;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i].startsWith(QLatin1String("ferrowick:"), Qt::CaseInsensitive))
            links << arguments[i];
    }
    return links;
}
} // namespace

int main(int argc, char **argv)
{
    // Writes to closed pipes and sockets must fail with EPIPE, never kill us.
    std::signal(SIGPIPE, SIG_IGN);
    Platform::Allocator::mapLargeBlocksApart();
    Platform::Allocator::shareHeaps();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ferrowick"));
    QApplication::setOrganizationName(QStringLiteral("Ferrowick"));
    QApplication::setApplicationVersion(Platform::AppIdentity::version());
    QApplication::setDesktopFileName(Platform::AppIdentity::appId());
    QApplication::setQuitOnLastWindowClosed(AppDelegate::applicationShouldTerminateAfterLastWindowClosed());
    Theme::limitPictureCache();

    const QStringList links = linkArguments(QCoreApplication::arguments());

    // One instance per session: a later launch hands its links over and ends.
    // Without a session bus, run on our own.
    const QDBusConnection bus = QDBusConnection::sessionBus();
    Platform::SingleInstance instance(bus, Platform::AppIdentity::busName(), Platform::AppIdentity::objectPath());
    if (bus.isConnected() && !instance.becomePrimary()) {
        if (Platform::SingleInstance::forward(bus, Platform::AppIdentity::busName(),
                                              Platform::AppIdentity::objectPath(), links))
            return 0;
        std::fprintf(stderr, "Ferrowick is already running but did not answer.\n");
        return 1;
    }

    // Termination signals end the application the ordinary way, so the
    // termination handlers run.
    Platform::TerminationSignals termination;
    QObject::connect(&termination, &Platform::TerminationSignals::received, &app, &QCoreApplication::quit);
    // A desktop application ends with its session: when the session bus goes
    // away, quit as on Ctrl+Q instead of lingering with nobody to reach it.
    QObject::connect(&instance, &Platform::SingleInstance::busGone, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);

    FerrowickApp ferrowick; // creates the shared model
    AppDelegate &delegate = ferrowick.delegate();
    QObject::connect(&instance, &Platform::SingleInstance::openRequested, &delegate, &AppDelegate::openURLs);
    QObject::connect(&instance, &Platform::SingleInstance::activateRequested, &delegate,
                     [&delegate] { delegate.applicationShouldHandleReopen(AppDelegate::anyWindowVisible()); });

    QTimer::singleShot(0, &delegate, [&delegate, links] {
        delegate.applicationDidFinishLaunching();
        if (!links.isEmpty())
            delegate.openURLs(links);
    });
    return app.exec();
}
