#pragma once

#include "Core/HistorySample.h"

#include <QHash>
#include <QList>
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

    // What the memory and history pages read: the recorded memory history of
    // the last 24 hours (oldest first), the name recorded for each history
    // key, and the growth in bytes per hour of each app judged to be leaking.
    // Setting an equal value notifies nothing.
    const QList<Core::HistorySample> &historySamples() const { return historySamples_; }
    void setHistorySamples(const QList<Core::HistorySample> &samples);
    const QHash<QString, QString> &appNames() const { return appNames_; }
    void setAppNames(const QHash<QString, QString> &names);
    const QHash<QString, double> &leaking() const { return leaking_; }
    void setLeaking(const QHash<QString, double> &rates);

signals:
    void meetingActiveChanged();
    void historySamplesChanged();
    void appNamesChanged();
    void leakingChanged();

private:
    bool started_ = false;
    qint64 ticks_ = 0;
    bool meetingActive_ = false;
    QStringList meetingApps_;
    QList<Core::HistorySample> historySamples_;
    QHash<QString, QString> appNames_;
    QHash<QString, double> leaking_;
};
