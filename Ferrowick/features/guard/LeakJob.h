#pragma once

#include "Core/AppGroup.h"
#include "Core/Date.h"
#include "Core/LeakDetector.h"
#include "Ferrowick/features/guard/GuardAlert.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QStringList>
#include <functional>
#include <memory>

class MemoryHistory;

// The leak check: reads the history of the heaviest groups, all asked for
// at once and answered one after another, judges each since its last restart, marks the leaking ones for
// 900 s after their last verdict and alerts at most every 6 hours per app.
class LeakJob : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<Core::Date()>;

    // One leaking verdict: its rate and when it was reached.
    struct Seen {
        double rate = 0;
        Core::Date at;
        friend bool operator==(const Seen &, const Seen &) = default;
    };

    static constexpr qsizetype candidates = 15;
    static constexpr double markSeconds = 900;
    static constexpr double alertInterval = 21600;

    // `alertsOn` is asked when a check ends; `post` says an alert.
    LeakJob(MemoryHistory &history, Clock clock, std::function<bool()> alertsOn,
            std::function<void(const GuardAlert &)> post, QObject *parent = nullptr);

    // Starts a check over the heaviest of `groups`; returns at once.
    void check(const QList<Core::AppGroup> &groups, const Core::LeakDetector::Config &config);
    // Forgets every verdict, and unmarks every app the history holds as
    // leaking.
    void unmarkAll();
    bool busy() const { return jobs_ > 0; }
    const QHash<QString, Seen> &lastSeen() const { return lastSeen_; }
    const QHash<QString, Core::Date> &lastAlert() const { return lastAlert_; }

    // A history series with everything before its latest restart (a fall to
    // less than half) cut away.
    static QList<Core::LeakDetector::Sample> sinceLastRestart(const QList<QPair<double, double>> &series);
    // A rate as whole bytes, saturating.
    static quint64 wholeBytes(double rate);
    // Records the verdicts at `at` and answers the apps still marked: those
    // with a verdict less than 900 s old; older verdicts are dropped.
    static QHash<QString, double> marked(QHash<QString, Seen> &seen, const QHash<QString, double> &results,
                                         Core::Date at);
    // The alert about the group filed under `key`.
    static GuardAlert alertFor(const QString &key, const Core::AppGroup &group, double bytesPerHour);

signals:
    void lastSeenChanged();

private:
    struct Run {
        Core::LeakDetector::Config config;
        QStringList keys;
        QHash<QString, Core::AppGroup> groups;
        Core::Date since;
        QHash<QString, double> results;
    };
    using Series = QList<QPair<double, double>>;
    // The verdict on each key's series, in the order of the keys.
    void judge(Run &run, const QList<QFuture<Series>> &read) const;
    void finish(const Run &run);

    MemoryHistory &history_;
    Clock clock_;
    std::function<bool()> alertsOn_;
    std::function<void(const GuardAlert &)> post_;
    QHash<QString, Seen> lastSeen_;
    QHash<QString, Core::Date> lastAlert_;
    int jobs_ = 0;
};
