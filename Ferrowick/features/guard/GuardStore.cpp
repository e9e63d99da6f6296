#include "Ferrowick/features/guard/GuardStore.h"

#include "Ferrowick/model/Snapshot.h"
#include "Core/ByteCount.h"
#include "Core/PressureLevel.h"
#include "Core/Text.h"
#include "Core/Toolchain.h"
#include "Platform/UserDefaults.h"

#include <QLocale>

#include <algorithm>

namespace {

// The stored rule list as bytes: written as data, but a hand-edited file
// holds text. Anything else cannot be a rule list.
std::optional<QByteArray> storedRuleData(const QVariant &value)
{
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    if (value.typeId() == QMetaType::QString)
        return value.toString().toUtf8();
    return std::nullopt;
}

bool ruleDataReadable(const QVariant &value)
{
    const auto data = storedRuleData(value);
    return data && Core::decodeQuitRules(*data).readable;
}

} // namespace

GuardStore::GuardStore(QObject *parent) : GuardStore(Environment{}, parent) {}

GuardStore::GuardStore(Environment environment, QObject *parent) : QObject(parent), env_(std::move(environment))
{
    if (!env_.clock)
        env_.clock = &Core::Date::now;
    if (!env_.poster)
        env_.poster = [](const Platform::Notifications::Request &request) {
            Platform::Notifications::shared().add(request);
        };
    if (!env_.killTree)
        env_.killTree = [](const QList<ProcessControl::Target> &targets) {
            return ProcessControl::killTree(targets, /*force*/ false);
        };
    load();
}

Platform::UserDefaults &GuardStore::defaults() const
{
    return env_.defaults ? *env_.defaults : Platform::UserDefaults::standard();
}

// Reads every setting; a value of the wrong type counts as absent. Nothing is
// written here.
void GuardStore::load()
{
    const auto &d = defaults();
    pressureAlerts_ = d.boolValue(pressureAlertsKey).value_or(true);
    leakAlerts_ = d.boolValue(leakAlertsKey).value_or(true);
    autoQuitOrphansMinutes_ =
        std::clamp<qint64>(d.integerValue(autoQuitOrphansMinutesKey).value_or(0), 0, maxAutoQuitOrphansMinutes);
    if (const auto data = storedRuleData(d.value(quitRulesKey)))
        quitRules_ = Core::decodeQuitRules(*data).rules;
    meetingApps_ = d.stringListValue(meetingAppsKey).value_or(QStringList{});
    meetingActive_ = d.boolValue(meetingActiveKey).value_or(false);
    meetingSuspended_ = d.stringListValue(meetingSuspendedKey).value_or(QStringList{});
}

void GuardStore::start()
{
    started_ = true;
}

const QSet<QString> &GuardStore::autoQuitExempt()
{
    static const QSet<QString> names = [] {
        QSet<QString> set = ProcessControl::sparedNames();
        for (const char *name : {"ollama", "nginx", "httpd", "memcached", "etcd", "minio"})
            set.insert(QString::fromLatin1(name));
        return set;
    }();
    return names;
}

void GuardStore::tick(const Snapshot &snapshot)
{
    ++ticks_;
    const Core::Date now = env_.clock();
    alertPressure(snapshot, now);
    keepOrphanClocks(snapshot, now);
    if (autoQuitOrphansMinutes_ > 0)
        autoQuitOrphans(snapshot, now);
}

void GuardStore::alertPressure(const Snapshot &snapshot, Core::Date now)
{
    const Core::PressureLevel level = snapshot.memory.pressure;
    // The condition runs while alerts are off, so switching them on later
    // does not fire on a pressure spell that already fired.
    const bool fired = pressure_.update(level != Core::PressureLevel::normal, now.secondsSince1970);
    emit pressureChanged();
    if (!fired || !pressureAlerts_)
        return;
    const QString title = QStringLiteral("Memory pressure is ") + Core::label(level).toLower();
    if (snapshot.groups.isEmpty()) {
        post(QStringLiteral("pressure"), title, QStringLiteral("Close some apps to free memory."));
        return;
    }
    const Core::AppGroup &top = snapshot.groups.first();
    post(QStringLiteral("pressure"), title,
         top.name + QStringLiteral(" is using ") + Core::ByteCount::memory(top.footprint) +
             QStringLiteral(". Quit it to free memory."),
         top.bundleID);
}

void GuardStore::keepOrphanClocks(const Snapshot &snapshot, Core::Date now)
{
    QHash<qint32, Core::Date> first;
    for (const Core::Orphan &orphan : snapshot.orphans)
        if (!first.contains(orphan.process.pid))
            first.insert(orphan.process.pid, orphan.process.startTime);
    // A clock survives only while its pid still names the same process.
    for (auto it = orphanFirstSeen_.begin(); it != orphanFirstSeen_.end();) {
        const auto found = first.constFind(it.key());
        if (found == first.constEnd() || *found != it->start)
            it = orphanFirstSeen_.erase(it);
        else
            ++it;
    }
    for (const Core::Orphan &orphan : snapshot.orphans)
        if (!orphanFirstSeen_.contains(orphan.process.pid))
            orphanFirstSeen_.insert(orphan.process.pid, {orphan.process.startTime, now});
    emit orphanFirstSeenChanged();
}

void GuardStore::autoQuitOrphans(const Snapshot &snapshot, Core::Date now)
{
    const double period = double(autoQuitOrphansMinutes_) * 60; // at most 86 400 s
    const QSet<QString> &exempt = autoQuitExempt();
    QList<Core::Orphan> due;
    QSet<qint32> duePids;
    for (const Core::Orphan &orphan : snapshot.orphans) {
        const Core::ProcessSample &p = orphan.process;
        if (exempt.contains(p.name) || (!p.path.isEmpty() && exempt.contains(Core::Text::lastPathComponent(p.path))))
            continue;
        const auto clock = orphanFirstSeen_.constFind(p.pid);
        // A pid listed twice is one process: the first listing holds the clock.
        if (clock == orphanFirstSeen_.constEnd() || clock->start != p.startTime || duePids.contains(p.pid))
            continue;
        if (now.timeIntervalSince(clock->seen) >= period) {
            due.append(orphan);
            duePids.insert(p.pid);
        }
    }
    if (due.isEmpty())
        return;
    QList<ProcessControl::Target> targets;
    for (const Core::Orphan &orphan : std::as_const(due))
        targets.append({orphan.process.pid, orphan.process.startTime});
    // Only what was actually signalled is reported as stopped.
    const int stopped = env_.killTree(targets);
    for (const qint32 pid : std::as_const(duePids))
        orphanFirstSeen_.remove(pid);
    emit orphanFirstSeenChanged();
    if (stopped <= 0)
        return;
    QStringList entries;
    for (const Core::Orphan &orphan : due.first(std::min<qsizetype>(3, due.size())))
        entries.append(Core::Toolchain::label(orphan.process) + QStringLiteral(" left by ") + orphan.leftBy);
    const QString title = QStringLiteral("Stopped ") + QString::number(stopped) +
                          (stopped == 1 ? QStringLiteral(" orphan process") : QStringLiteral(" orphan processes"));
    post(QStringLiteral("orphans-") + QString::number(now.secondsSince1970, 'g', QLocale::FloatingPointShortest), title,
         entries.join(QStringLiteral(", ")));
}

void GuardStore::setPressureAlerts(bool on)
{
    defaults().set(pressureAlertsKey, on);
    if (std::exchange(pressureAlerts_, on) != on)
        emit pressureAlertsChanged();
}

void GuardStore::setLeakAlerts(bool on)
{
    defaults().set(leakAlertsKey, on);
    if (std::exchange(leakAlerts_, on) != on)
        emit leakAlertsChanged();
}

void GuardStore::setAutoQuitOrphansMinutes(qint64 minutes)
{
    minutes = std::clamp<qint64>(minutes, 0, maxAutoQuitOrphansMinutes);
    defaults().set(autoQuitOrphansMinutesKey, minutes);
    if (std::exchange(autoQuitOrphansMinutes_, minutes) != minutes)
        emit autoQuitOrphansMinutesChanged();
}

void GuardStore::setQuitRules(const QList<Core::QuitRule> &rules)
{
    QList<Core::QuitRule> clamped = rules;
    for (Core::QuitRule &rule : clamped)
        rule.minutes = Core::clampedQuitMinutes(rule.minutes);
    const bool changed = clamped != quitRules_;
    quitRules_ = std::move(clamped);
    writeQuitRules();
    if (changed)
        emit quitRulesChanged();
}

void GuardStore::writeQuitRules()
{
    auto &d = defaults();
    // A stored list this store cannot read at all may be the user's only
    // copy of their rules: it is set aside, not overwritten.
    const QVariant stored = d.value(quitRulesKey);
    if (stored.isValid() && !ruleDataReadable(stored))
        d.set(quitRulesBackupKey, stored);
    d.set(quitRulesKey, Core::encodeQuitRules(quitRules_));
}

void GuardStore::setMeetingApps(const QStringList &bundleIDs)
{
    defaults().set(meetingAppsKey, bundleIDs);
    if (std::exchange(meetingApps_, bundleIDs) != bundleIDs)
        emit meetingAppsChanged();
}

Core::LeakDetector::Config GuardStore::leakConfig() const
{
    return leakConfigFor(defaults().integerValue(debugLeakWindowMinutesKey).value_or(0));
}

Core::LeakDetector::Config GuardStore::leakConfigFor(qint64 n)
{
    Core::LeakDetector::Config config;
    if (n < 1)
        return config;
    n = std::min(n, maxLeakWindowMinutes);
    config.window = double(n * 60);
    config.minPoints = std::max<qint64>(4, 2 * n - 2);
    return config;
}

Platform::Notifications::Request GuardStore::notification(const QString &identifier, const QString &title,
                                                          const QString &body,
                                                          const std::optional<QString> &bundleID)
{
    Platform::Notifications::Request request;
    request.identifier = identifier;
    request.title = title;
    request.body = body;
    request.sound = true;
    if (bundleID) {
        request.categoryIdentifier = QStringLiteral("app");
        request.userInfo = {{QStringLiteral("bundleID"), *bundleID}};
    } else {
        request.categoryIdentifier = QStringLiteral("info");
    }
    return request;
}

void GuardStore::post(const QString &identifier, const QString &title, const QString &body,
                      const std::optional<QString> &bundleID)
{
    env_.poster(notification(identifier, title, body, bundleID));
}

void GuardStore::setHistorySamples(const QList<Core::HistorySample> &samples)
{
    if (samples == historySamples_)
        return;
    historySamples_ = samples;
    emit historySamplesChanged();
}

void GuardStore::setAppNames(const QHash<QString, QString> &names)
{
    if (names == appNames_)
        return;
    appNames_ = names;
    emit appNamesChanged();
}

void GuardStore::setLeaking(const QHash<QString, double> &rates)
{
    if (rates == leaking_)
        return;
    leaking_ = rates;
    emit leakingChanged();
}
