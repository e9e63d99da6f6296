/*
 * Keeps three values that tests replace whole through the setters, each with its own change
 * signal; record() goes through setSamples(), so an appended sample notifies in the same way.
 */
#pragma once

#include "Ferrowick/model/MemoryHistory.h"

#include <QFuture>

// A memory history held in memory and set by hand, for the pages that read
// one; it notifies as the real one does, only on a change.
class FakeMemoryHistory : public MemoryHistory {
public:
    const QList<Core::HistorySample> &samples() const override { return samples_; }
    const QHash<QString, QString> &appNames() const override { return appNames_; }
    const QHash<QString, double> &leaking() const override { return leaking_; }

    void record(const Core::HistorySample &sample) override { setSamples(samples_ + QList{sample}); }
    void setSamples(const QList<Core::HistorySample> &samples)
    {
        // std::exchange stores the new list and returns the old one for the comparison, so a slot
        // that calls samples() already sees the new list.
        if (samples != std::exchange(samples_, samples))
            emit samplesChanged();
    }
    void setAppNames(const QHash<QString, QString> &names) override
    {
        if (names != std::exchange(appNames_, names))
            emit appNamesChanged();
    }
    void setLeaking(const QHash<QString, double> &rates) override
    {
        if (rates != std::exchange(leaking_, rates))
            emit leakingChanged();
    }
    QFuture<QList<QPair<double, double>>> series(const QString &historyKey, Core::Date since) override
    {
        // A sample exactly at `since` counts, and one without the key is left out, not added as
        // zero. The future returned is already finished.
        QList<QPair<double, double>> points;
        for (const Core::HistorySample &s : std::as_const(samples_))
            if (s.t >= since && s.apps.contains(historyKey))
                points.append({s.t.secondsSince1970, double(s.apps.value(historyKey))});
        return QtFuture::makeReadyFuture(points);
    }

private:
    QList<Core::HistorySample> samples_;
    QHash<QString, QString> appNames_;
    QHash<QString, double> leaking_;
};
