#pragma once

#include "Core/AppGroup.h"
#include "Core/MemoryStats.h"
#include "Ferrowick/features/history/HistoryStore.h"
#include "Ferrowick/model/MemoryHistory.h"

#include <functional>
#include <optional>

// The one owner of the recorded memory history: the file-backed store of
// samples, the samples of the last 24 hours as the GUI thread reads them,
// the names recorded for each history key and the leak rates. It takes a
// sample of a pass every 30 s; the pages read it, and the guard's leak
// check reads and marks it, through MemoryHistory.
class HistoryRecord : public MemoryHistory {
    Q_OBJECT
public:
    using Clock = std::function<Core::Date()>;

    // The heaviest groups a sample names.
    static constexpr qsizetype historyApps = 25;
    // Seconds between samples.
    static constexpr double interval = 30;

    HistoryRecord(const QString &url, Clock clock, QObject *parent = nullptr);

    const QList<Core::HistorySample> &samples() const override { return samples_; }
    const QHash<QString, QString> &appNames() const override { return appNames_; }
    const QHash<QString, double> &leaking() const override { return leaking_; }
    void record(const Core::HistorySample &sample) override;
    void setAppNames(const QHash<QString, QString> &names) override;
    void setLeaking(const QHash<QString, double> &rates) override;
    QFuture<QList<QPair<double, double>>> series(const QString &historyKey, Core::Date since) override;

    // Records a sample of a pass's memory and groups, and the names of its
    // groups, when the last sample is at least 30 s old.
    void step(const Core::MemoryStats &memory, const QList<Core::AppGroup> &groups);
    // When the last sample was taken; none before the first.
    std::optional<Core::Date> lastRecorded() const { return lastRecorded_; }

    // Replaces the samples with what the file holds.
    void load();
    // Saves and waits at most `milliseconds` for it, without needing this
    // thread. True when the save finished in time.
    bool save(int milliseconds);
    // A load, an append or the reading back of the samples is on its way.
    bool busy() const { return jobs_ > 0; }
    void setSamples(const QList<Core::HistorySample> &samples);
    HistoryStore &store() { return store_; }

    // The key under which a group's history and leak state are filed: its
    // bundle id, else historyKey(key).
    static QString keyOf(const Core::AppGroup &group);
    // One pass's sample: memory in use, pressure and the heaviest groups.
    static Core::HistorySample sampleOf(const Core::MemoryStats &memory, const QList<Core::AppGroup> &groups,
                                        Core::Date now);
    // The names of every group added to the known ones: a bundle's own name
    // wins over one recorded for its key by a group without a bundle.
    static QHash<QString, QString> namesWith(QHash<QString, QString> names, const QList<Core::AppGroup> &groups);
    // Of `names`, those a reader can still ask for: the apps of `samples`,
    // the leaking apps and `groups`.
    static QHash<QString, QString> namesInUse(QHash<QString, QString> names, const QList<Core::HistorySample> &samples,
                                              const QHash<QString, double> &leaking,
                                              const QList<Core::AppGroup> &groups);
    // Adds the names of `groups` to the recorded ones. The names of apps
    // long gone pile up as builds and scripts come and go: each time they
    // have doubled, only those in use are kept (once the samples held here
    // are the store's).
    void nameGroups(const QList<Core::AppGroup> &groups);
    // Fewer names than this are never pruned.
    static constexpr qsizetype namesFloor = 512;

private:
    void refresh();

    Clock clock_;
    std::optional<Core::Date> lastRecorded_;
    QList<Core::HistorySample> samples_;
    QHash<QString, QString> appNames_;
    qsizetype namesKept_ = namesFloor; // names left by the last pruning, at least the floor
    QHash<QString, double> leaking_;
    int jobs_ = 0;
    HistoryStore store_; // last: its strand stops before the state its answers touch goes
};
