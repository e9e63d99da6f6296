#pragma once

#include <QList>
#include <QObject>

class QSocketNotifier;

namespace Platform {

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the GUI thread, so the
// application ends through its ordinary quit path (and its termination
// handlers run) instead of dying inside a signal handler. The handler only
// writes the signal number into a close-on-exec pipe. A signal that was
// ignored at construction is left ignored.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    // Restores the dispositions found at construction.
    ~TerminationSignals() override;

    bool isInstalled() const { return installed_; }
    static const QList<int> &handledSignals();

signals:
    void received(int signalNumber);

private:
    void drain();

    QSocketNotifier *notifier_ = nullptr;
    bool installed_ = false;
};

} // namespace Platform
