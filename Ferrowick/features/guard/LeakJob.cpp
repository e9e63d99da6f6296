#include "Ferrowick/features/guard/LeakJob.h"

#include "Ferrowick/model/HistoryKey.h"
#include "Ferrowick/model/MemoryHistory.h"
#include "Format/Format.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <limits>

LeakJob::LeakJob(MemoryHistory &history, Clock clock, std::function<bool()> alertsOn,
                 std::function<void(const GuardAlert &)> post, QObject *parent)
    : QObject(parent), history_(history), clock_(std::move(clock)), alertsOn_(std::move(alertsOn)),
      post_(std::move(post))
{
}

void LeakJob::check(const QList<Core::AppGroup> &groups, const Core::LeakDetector::Config &config)
{
    auto run = std::make_shared<Run>();
    run->config = config;
    const qsizetype heaviest = std::min(candidates, groups.size());
    for (qsizetype i = 0; i < heaviest; ++i)
        run->keys.append(historyKeyOf(groups[i]));
    for (const Core::AppGroup &group : groups)
        if (const QString key = historyKeyOf(group); !run->groups.contains(key))
            run->groups.insert(key, group);
    run->since = clock_().addingTimeInterval(-config.window - 60);
    if (run->keys.isEmpty()) {
        finish(*run);
        return;
    }
    // Every series is asked for at once: the history reads them one after
    // another, in one visit per key, and this thread wakes once, for all of
    // them, rather than once per key between the visits.
    QList<QFuture<Series>> reads;
    reads.reserve(run->keys.size());
    for (const QString &key : std::as_const(run->keys))
        reads.append(history_.series(key, run->since));
    ++jobs_;
    // The history outlives this job: the series may come back after the job
    // is gone, to the application's thread, and are dropped there.
    QtFuture::whenAll(reads.begin(), reads.end())
        .then(QCoreApplication::instance(), [self = QPointer<LeakJob>(this), run](const QList<QFuture<Series>> &read) {
            if (!self)
                return;
            self->judge(*run, read);
            self->finish(*run);
            --self->jobs_;
        });
}

void LeakJob::judge(Run &run, const QList<QFuture<Series>> &read) const
{
    for (qsizetype i = 0; i < run.keys.size(); ++i) {
        // A read the history could not answer is an empty series.
        const Series series = read[i].isValid() && read[i].resultCount() > 0 ? read[i].result() : Series{};
        const auto verdict =
            Core::LeakDetector::evaluate(sinceLastRestart(series), clock_().secondsSince1970, run.config);
        if (const auto *leaking = std::get_if<Core::LeakDetector::Leaking>(&verdict))
            run.results.insert(run.keys[i], leaking->bytesPerHour);
    }
}

void LeakJob::finish(const Run &run)
{
    const QHash<QString, double> marks = marked(lastSeen_, run.results, clock_());
    emit lastSeenChanged();
    history_.setLeaking(marks);
    if (!alertsOn_())
        return;
    for (auto it = run.results.cbegin(); it != run.results.cend(); ++it) {
        const Core::Date now = clock_();
        const auto last = lastAlert_.constFind(it.key());
        if (last != lastAlert_.cend() && now.timeIntervalSince(*last) <= alertInterval)
            continue;
        lastAlert_.insert(it.key(), now);
        post_(alertFor(it.key(), run.groups.value(it.key()), it.value()));
    }
}

void LeakJob::unmarkAll()
{
    history_.setLeaking({});
    lastSeen_.clear();
    emit lastSeenChanged();
}

QList<Core::LeakDetector::Sample> LeakJob::sinceLastRestart(const QList<QPair<double, double>> &series)
{
    // The latest fall to less than half is a restart; what came before it
    // belongs to another process.
    qsizetype from = 0;
    for (qsizetype j = series.size() - 1; j >= 1; --j) {
        if (series[j].second < 0.5 * series[j - 1].second) {
            from = j;
            break;
        }
    }
    QList<Core::LeakDetector::Sample> points;
    points.reserve(series.size() - from);
    for (qsizetype i = from; i < series.size(); ++i)
        points.append({series[i].first, series[i].second});
    return points;
}

quint64 LeakJob::wholeBytes(double rate)
{
    // Saturates: the detector's thresholds keep real rates far below this.
    if (!(rate > 0))
        return 0;
    if (rate >= 18446744073709551615.0)
        return std::numeric_limits<quint64>::max();
    return quint64(rate);
}

QHash<QString, double> LeakJob::marked(QHash<QString, Seen> &seen, const QHash<QString, double> &results, Core::Date at)
{
    for (auto it = results.cbegin(); it != results.cend(); ++it)
        seen.insert(it.key(), {it.value(), at});
    QHash<QString, double> marks;
    for (auto it = seen.begin(); it != seen.end();) {
        if (at.timeIntervalSince(it->at) < markSeconds) {
            marks.insert(it.key(), it->rate);
            ++it;
        } else {
            it = seen.erase(it);
        }
    }
    return marks;
}

GuardAlert LeakJob::alertFor(const QString &key, const Core::AppGroup &group, double bytesPerHour)
{
    return {QStringLiteral("leak-") + key, group.name + QStringLiteral(" may be leaking memory"),
            QStringLiteral("Growing about ") + byteString(wholeBytes(bytesPerHour)) +
                QStringLiteral(" per hour, now ") + byteString(group.footprint) +
                QStringLiteral(". Restarting it usually fixes this."),
            group.bundleID};
}
