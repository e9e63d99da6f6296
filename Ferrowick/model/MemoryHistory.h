#pragma once

#include "Core/Date.h"
#include "Core/HistorySample.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

// The recorded memory history of the last 24 hours as its readers need it:
// the samples (oldest first), the name recorded for each history key, and
// the growth in bytes per hour of each app judged to be leaking. The guard
// engine records through it; the memory, history and guard pages read it
// and follow its signals. Setting an equal value notifies nothing.
class MemoryHistory : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const QList<Core::HistorySample> &samples() const = 0;
    virtual const QHash<QString, QString> &appNames() const = 0;
    virtual const QHash<QString, double> &leaking() const = 0;

    // Appends a sample (its apps by history key); the samples follow once it
    // is stored.
    virtual void record(const Core::HistorySample &sample) = 0;
    virtual void setAppNames(const QHash<QString, QString> &names) = 0;
    virtual void setLeaking(const QHash<QString, double> &rates) = 0;
    // (seconds since 1970, bytes) of one history key in every sample at or
    // after `since`, oldest first.
    virtual QFuture<QList<QPair<double, double>>> series(const QString &historyKey, Core::Date since) = 0;

signals:
    void samplesChanged();
    void appNamesChanged();
    void leakingChanged();
};
