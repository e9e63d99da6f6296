/*
 * Turns passes into spaced samples, hands them to the store and keeps a copy of the recent ones
 * for readers. A sample goes from step through record to the store, and refresh then reads the
 * kept range back into setSamples, which signals a change. Store answers run on this object's
 * thread, so the copy and the job count need no lock. Names and leak rates are held only here,
 * beside the samples.
 */
#include "Ferrowick/features/history/HistoryRecord.h"

#include "Core/PressureLevel.h"
#include "Ferrowick/model/HistoryKey.h"

#include <QSemaphore>
#include <QSet>

#include <algorithm>
#include <memory>

HistoryRecord::HistoryRecord(const QString &url, Clock clock, QObject *parent)
    : MemoryHistory(parent), clock_(clock), store_(url, std::move(clock))
{
}

void HistoryRecord::step(const Core::MemoryStats &memory, const QList<Core::AppGroup> &groups)
{
    const Core::Date now = clock_();
    if (lastRecorded_ && now.timeIntervalSince(*lastRecorded_) < interval)
        return;
    lastRecorded_ = now;
    // Names go before the sample: record raises the job count, and nameGroups prunes only while no
    // job is under way, so the other order would hold pruning back.
    nameGroups(groups);
    record(sampleOf(memory, groups, now));
}

void HistoryRecord::load()
{
    // The count goes to 1 here, to 2 in refresh, back to 1, and to 0 once the samples arrive, so
    // busy() covers both stages.
    ++jobs_;
    store_.load().then(this, [this] {
        refresh();
        --jobs_;
    });
}

void HistoryRecord::record(const Core::HistorySample &sample)
{
    // The samples are asked for with the append, not once it has come back:
    // the store answers in order, so they hold the new one, and this thread
    // wakes once per sample rather than twice.
    store_.append(sample);
    refresh();
}

void HistoryRecord::refresh()
{
    ++jobs_;
    store_.samples(clock_().addingTimeInterval(-HistoryStore::retention))
        .then(this, [this](const QList<Core::HistorySample> &samples) {
            setSamples(samples);
            --jobs_;
        });
}

bool HistoryRecord::save(int milliseconds)
{
    // Released by the history's own thread, so the wait needs nothing of
    // this one.
    auto done = std::make_shared<QSemaphore>(0);
    store_.save().then(QtFuture::Launch::Sync, [done] { done->release(); });
    return done->tryAcquire(1, milliseconds);
}

QFuture<QList<QPair<double, double>>> HistoryRecord::series(const QString &historyKey, Core::Date since)
{
    return store_.series(historyKey, since);
}

void HistoryRecord::setSamples(const QList<Core::HistorySample> &samples)
{
    // An equal list is dropped without a signal. Otherwise the new list is stored first, so a
    // listener that reads samples() at once sees it.
    if (samples == samples_)
        return;
    samples_ = samples;
    emit samplesChanged();
}

void HistoryRecord::setAppNames(const QHash<QString, QString> &names)
{
    if (names == appNames_)
        return;
    appNames_ = names;
    emit appNamesChanged();
}

void HistoryRecord::setLeaking(const QHash<QString, double> &rates)
{
    if (rates == leaking_)
        return;
    leaking_ = rates;
    emit leakingChanged();
}

QString HistoryRecord::keyOf(const Core::AppGroup &group) { return historyKeyOf(group); }

Core::HistorySample HistoryRecord::sampleOf(const Core::MemoryStats &memory, const QList<Core::AppGroup> &groups,
                                            Core::Date now)
{
    Core::HistorySample sample;
    sample.t = now;
    sample.used = memory.used;
    sample.pressure = Core::rawValue(memory.pressure);
    // The groups are not sorted here, so they must come heaviest first: of 40 groups the first 25
    // are kept, of 10 all 10.
    const qsizetype heaviest = std::min(historyApps, groups.size());
    sample.apps.reserve(heaviest);
    for (qsizetype i = 0; i < heaviest; ++i)
        sample.apps.insert(keyOf(groups[i]), groups[i].footprint);
    return sample;
}

QHash<QString, QString> HistoryRecord::namesWith(QHash<QString, QString> names, const QList<Core::AppGroup> &groups)
{
    for (const Core::AppGroup &group : groups) {
        // A bundle's name overwrites whatever is recorded, so a renamed app is followed; a group
        // without a bundle only fills a gap and keeps the first name seen.
        if (group.bundleID)
            names.insert(*group.bundleID, group.name);
        else if (const QString key = historyKey(group.key); !names.contains(key))
            names.insert(key, group.name);
    }
    return names;
}

QHash<QString, QString> HistoryRecord::namesInUse(QHash<QString, QString> names,
                                                  const QList<Core::HistorySample> &samples,
                                                  const QHash<QString, double> &leaking,
                                                  const QList<Core::AppGroup> &groups)
{
    QSet<QString> used;
    for (const Core::HistorySample &sample : samples)
        for (auto it = sample.apps.cbegin(); it != sample.apps.cend(); ++it)
            used.insert(it.key());
    for (auto it = leaking.cbegin(); it != leaking.cend(); ++it)
        used.insert(it.key());
    for (const Core::AppGroup &group : groups)
        used.insert(keyOf(group));
    names.removeIf([&](const auto &entry) { return !used.contains(entry.key()); });
    return names;
}

void HistoryRecord::nameGroups(const QList<Core::AppGroup> &groups)
{
    QHash<QString, QString> names = namesWith(appNames_, groups);
    // While a sample is on its way the samples held here lag behind the
    // store's, and a name they miss may still be asked for.
    if (names.size() > 2 * namesKept_ && !busy()) {
        names = namesInUse(std::move(names), samples_, leaking_, groups);
        namesKept_ = std::max(names.size(), namesFloor);
    }
    setAppNames(names);
}
