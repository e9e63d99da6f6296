#pragma once

#include <QObject>
#include <QStringList>

struct Snapshot;

// The guard engine: runs one step on every sampler pass.
class GuardStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool meetingActive READ meetingActive NOTIFY meetingActiveChanged)
public:
    explicit GuardStore(QObject *parent = nullptr);

    void start();
    bool isStarted() const { return started_; }
    void tick(const Snapshot &snapshot);
    qint64 ticks() const { return ticks_; }

    bool meetingActive() const { return meetingActive_; }
    const QStringList &meetingApps() const { return meetingApps_; }

signals:
    void meetingActiveChanged();

private:
    bool started_ = false;
    qint64 ticks_ = 0;
    bool meetingActive_ = false;
    QStringList meetingApps_;
};
