#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QStringList>

// A message bus of the test's own: a dbus-daemon it starts and ends itself,
// so no test depends on (or disturbs) the session bus. Like the test
// program's own bus it has no service folders, so nothing installed on the
// machine can be activated through it.
class PrivateBus {
public:
    PrivateBus()
    {
        daemon_.setProgram(QStringLiteral("dbus-daemon"));
        daemon_.setArguments({QStringLiteral("--config-file=" FERROWICK_TEST_BUS_CONFIG),
                              QStringLiteral("--print-address=1"), QStringLiteral("--nofork"),
                              QStringLiteral("--nopidfile")});
        daemon_.start();
        if (!daemon_.waitForStarted(10000))
            return;
        while (!address_.contains('\n') && daemon_.waitForReadyRead(10000))
            address_ += QString::fromUtf8(daemon_.readAllStandardOutput());
        address_ = address_.trimmed();
    }
    ~PrivateBus()
    {
        for (const QString &name : names_)
            QDBusConnection::disconnectFromBus(name);
        stop();
    }

    // Ends the daemon, as when a desktop session ends under its programs.
    void stop()
    {
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.terminate(); // our own daemon, by its pid
            if (!daemon_.waitForFinished(5000))
                daemon_.kill();
        }
    }

    QString address() const { return address_; }
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool isValid() const { return !address_.isEmpty(); }

    // A new connection with a unique bus name of its own.
    QDBusConnection connect(const QString &name)
    {
        const QString full = name + QStringLiteral("-") + QString::number(quintptr(this), 16);
        names_ << full;
        return QDBusConnection::connectToBus(address_, full);
    }

private:
    QProcess daemon_;
    QString address_;
    QStringList names_;
};
