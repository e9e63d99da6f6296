#include "Ferrowick/features/guard/GuardStore.h"

#include "Ferrowick/engine/HistoryStore.h"
#include "Ferrowick/model/Snapshot.h"
#include "Platform/AppIdentity.h"
#include "Platform/SessionEvents.h"
#include "Platform/X11Session.h"
#include "Core/ByteCount.h"
#include "Core/PressureLevel.h"
#include "Core/Text.h"
#include "Core/Toolchain.h"
#include "Platform/UserDefaults.h"

#include <QCoreApplication>
#include <QLocale>
#include <QSemaphore>

#include <algorithm>
#include <limits>
#include <unistd.h>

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

GuardStore::GuardStore(Environment environment, QObject *parent) : QObject(parent), env_(std::move(environment))
{
    if (!env_.clock)
        env_.clock = &Core::Date::now;
    if (!env_.poster)
        env_.poster = [notifications = env_.notifications](const Platform::Notifications::Request &request) {
            if (notifications)
                notifications->add(request);
        };
    Workspace *workspace = env_.workspace;
    if (!env_.killTree)
        env_.killTree = [workspace](const QList<ProcessControl::Target> &targets) {
            return workspace ? ProcessControl::killTree(*workspace, targets, /*force*/ false) : 0;
        };
    if (!env_.runningApplications)
        env_.runningApplications = [workspace] {
            return workspace ? workspace->runningApplications() : QList<RunningApplication>{};
        };
    if (!env_.terminate)
        env_.terminate = [workspace](const RunningApplication &app) {
            return workspace && workspace->terminate(app, false);
        };
    if (!env_.open)
        env_.open = [workspace](const QString &pathOrId) { return workspace && workspace->open(pathOrId); };
    if (!env_.activityKnown)
        env_.activityKnown = &Platform::X11Session::available;
    if (!env_.uid)
        env_.uid = quint32(::getuid());
    history_ = std::make_unique<HistoryStore>(env_.historyURL.isEmpty() ? historyFileURL() : env_.historyURL,
                                              env_.clock);
    load();
}

GuardStore::~GuardStore() = default;

Platform::UserDefaults &GuardStore::defaults() const
{
    return *env_.defaults;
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
    if (started_)
        return;
    started_ = true;
    ++historyJobs_;
    history_->load().then(this, [this] {
        refreshHistorySamples();
        --historyJobs_;
    });
    // The history is written by the store's own thread; the quit waits at
    // most a second for it.
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { saveHistory(1000); });
    if (env_.desktopEvents)
        followDesktop();
    const Core::Date now = env_.clock();
    for (const RunningApplication &app : runningApplications())
        if (app.bundleID)
            lastActive_.insert(*app.bundleID, now);
}

void GuardStore::followDesktop()
{
    if (env_.workspace) {
        Workspace &workspace = *env_.workspace;
        // The workspace notices a new active application at its next pass; the
        // display tells at once.
        connect(&workspace, &Workspace::didActivateApplication, this, [this, &workspace] {
            for (const RunningApplication &app : workspace.runningApplications())
                if (app.isActive && app.bundleID)
                    noteActivation(*app.bundleID);
        });
        Platform::X11Session::watchActiveWindow(this, [this, &workspace] {
            const auto pid = Platform::X11Session::activeWindowPid();
            if (!pid)
                return;
            for (const RunningApplication &app : workspace.runningApplications())
                if (app.pid == *pid && app.bundleID)
                    noteActivation(*app.bundleID);
        });
    }
    auto *events = new Platform::SessionEvents(QDBusConnection::systemBus(), QDBusConnection::sessionBus(), {}, this);
    connect(events, &Platform::SessionEvents::woke, this, &GuardStore::restartClocks);
}

bool GuardStore::activityKnown() const
{
    return env_.activityKnown();
}

QList<RunningApplication> GuardStore::runningApplications() const
{
    // Ferrowick is never a rule's target: its own desktop id counts as part
    // of the session, and its own process is left out under any other id.
    QList<RunningApplication> apps = env_.runningApplications();
    const qint32 own = qint32(::getpid());
    apps.removeIf([own](const RunningApplication &app) { return app.pid == own; });
    return apps;
}

void GuardStore::noteActivation(const QString &bundleID)
{
    if (!bundleID.isEmpty())
        lastActive_.insert(bundleID, env_.clock());
}

void GuardStore::restartClocks()
{
    const Core::Date now = env_.clock();
    for (auto it = lastActive_.begin(); it != lastActive_.end(); ++it)
        *it = now;
    for (auto it = orphanFirstSeen_.begin(); it != orphanFirstSeen_.end(); ++it)
        it->seen = now;
    emit orphanFirstSeenChanged();
}

bool GuardStore::saveHistory(int milliseconds)
{
    // Released by the history's own thread, so the wait needs nothing of
    // this one.
    auto done = std::make_shared<QSemaphore>(0);
    history_->save().then(QtFuture::Launch::Sync, [done] { done->release(); });
    return done->tryAcquire(1, milliseconds);
}

void GuardStore::refreshHistorySamples()
{
    ++historyJobs_;
    history_->samples(env_.clock().addingTimeInterval(-HistoryStore::retention))
        .then(this, [this](const QList<Core::HistorySample> &samples) {
            setHistorySamples(samples);
            --historyJobs_;
        });
}

bool GuardStore::isSessionComponent(const QString &nameOrBundleID)
{
    // Process names and the last part of desktop ids of the desktop's own
    // pieces: shells and panels, window managers, file managers that draw
    // the desktop, and the session's services.
    static const QSet<QString> names = [] {
        QSet<QString> set;
        for (const char *name :
             {"gnome-shell", "gnome-session", "gnome-session-binary", "gnome-flashback", "gnome-panel", "mutter",
              "metacity", "plasmashell", "kwin", "kwin_x11", "kwin_wayland", "ksmserver", "krunner", "kded5",
              "kded6", "xfce4-session", "xfce4-panel", "xfwm4", "xfdesktop", "xfsettingsd", "lxsession", "lxpanel",
              "lxqt-session", "lxqt-panel", "openbox", "mate-session", "mate-panel", "marco", "cinnamon",
              "cinnamon-session", "muffin", "budgie-panel", "budgie-wm", "budgie-daemon", "i3", "i3bar", "sway",
              "swaybar", "waybar", "awesome", "bspwm", "fluxbox", "icewm", "xmonad", "weston", "nautilus",
              "nemo", "caja", "dolphin", "thunar", "pcmanfm", "pcmanfm-qt", "systemd", "dbus-daemon",
              "dbus-broker", "xorg", "xwayland", "pipewire", "pipewire-pulse", "wireplumber", "pulseaudio",
              "gnome-keyring-daemon", "polkit-gnome-authentication-agent-1", "xdg-desktop-portal",
              "gsd-xsettings", "at-spi-bus-launcher", "ibus-daemon", "fcitx", "fcitx5", "shell",
              "gnome-settings-daemon"})
            set.insert(QString::fromLatin1(name));
        return set;
    }();
    if (nameOrBundleID.isEmpty())
        return false;
    if (nameOrBundleID == Platform::AppIdentity::appId() || nameOrBundleID == u"ferrowick")
        return true;
    const QString lower = nameOrBundleID.toLower();
    if (names.contains(lower))
        return true;
    // "org.gnome.Nautilus" → "nautilus"
    const qsizetype dot = lower.lastIndexOf(u'.');
    return dot >= 0 && names.contains(lower.mid(dot + 1));
}

QString GuardStore::historyKeyOf(const Core::AppGroup &group)
{
    return group.bundleID ? *group.bundleID : historyKey(group.key);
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
    if (!lastHistory_ || now.timeIntervalSince(*lastHistory_) >= historyInterval) {
        lastHistory_ = now;
        recordHistory(snapshot, now);
        if (leakAlerts_) {
            checkLeaks(snapshot);
        } else if (!leaking_.isEmpty()) {
            setLeaking({});
            lastLeakSeen_.clear();
            emit lastLeakSeenChanged();
        }
        applyQuitRules(now);
    }
    alertPressure(snapshot, now);
    keepOrphanClocks(snapshot, now);
    if (autoQuitOrphansMinutes_ > 0)
        autoQuitOrphans(snapshot, now);
}

void GuardStore::recordHistory(const Snapshot &snapshot, Core::Date now)
{
    QHash<QString, quint64> apps;
    const qsizetype heaviest = std::min(historyApps, snapshot.groups.size());
    apps.reserve(heaviest);
    for (qsizetype i = 0; i < heaviest; ++i)
        apps.insert(historyKeyOf(snapshot.groups[i]), snapshot.groups[i].footprint);
    // The names of every group, not only the sampled ones: a bundle's own
    // name wins over one recorded for its key by a group without a bundle.
    QHash<QString, QString> names = appNames_;
    for (const Core::AppGroup &group : snapshot.groups) {
        if (group.bundleID)
            names.insert(*group.bundleID, group.name);
        else if (const QString key = historyKey(group.key); !names.contains(key))
            names.insert(key, group.name);
    }
    setAppNames(names);
    Core::HistorySample sample;
    sample.t = now;
    sample.used = snapshot.memory.used;
    sample.pressure = Core::rawValue(snapshot.memory.pressure);
    sample.apps = std::move(apps);
    ++historyJobs_;
    history_->append(sample).then(this, [this] {
        refreshHistorySamples();
        --historyJobs_;
    });
}

void GuardStore::applyQuitRules(Core::Date now)
{
    // Without a way to see which app is in front, every app would look idle.
    if (quitRules_.isEmpty() || !activityKnown())
        return;
    const QList<RunningApplication> apps = runningApplications();
    std::optional<QString> front;
    for (const RunningApplication &app : apps)
        if (app.isActive)
            front = app.bundleID;
    for (const Core::QuitRule &rule : std::as_const(quitRules_)) {
        const QString &id = rule.bundleID;
        if (isSessionComponent(id))
            continue;
        if (front && id == *front) {
            lastActive_.insert(id, now);
            continue;
        }
        const auto running = std::find_if(apps.cbegin(), apps.cend(),
                                           [&](const RunningApplication &app) { return app.bundleID == id; });
        if (running == apps.cend()) {
            lastActive_.remove(id);
            continue;
        }
        const auto clock = lastActive_.constFind(id);
        if (clock == lastActive_.cend()) {
            lastActive_.insert(id, now);
            continue;
        }
        if (now.timeIntervalSince(*clock) < double(rule.minutes) * 60)
            continue;
        lastActive_.insert(id, now);
        // Said only when the request reached the app.
        if (env_.terminate(*running))
            post(QStringLiteral("rule-") + id, QStringLiteral("Quit ") + rule.name,
                 QStringLiteral("It wasn't used for ") + QString::number(rule.minutes) + QStringLiteral(" minutes."));
    }
}

void GuardStore::checkLeaks(const Snapshot &snapshot)
{
    auto job = std::make_shared<LeakJob>();
    job->config = leakConfig();
    const qsizetype heaviest = std::min(leakCandidates, snapshot.groups.size());
    for (qsizetype i = 0; i < heaviest; ++i)
        job->keys.append(historyKeyOf(snapshot.groups[i]));
    for (const Core::AppGroup &group : snapshot.groups)
        if (const QString key = historyKeyOf(group); !job->groups.contains(key))
            job->groups.insert(key, group);
    job->since = env_.clock().addingTimeInterval(-job->config.window - 60);
    ++historyJobs_;
    runLeakJob(job, 0, std::make_shared<QHash<QString, double>>());
}

QList<Core::LeakDetector::Sample> GuardStore::sinceLastRestart(const QList<QPair<double, double>> &series)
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

void GuardStore::runLeakJob(std::shared_ptr<LeakJob> job, qsizetype index,
                            std::shared_ptr<QHash<QString, double>> results)
{
    if (index >= job->keys.size()) {
        applyLeakResults(*job, *results);
        --historyJobs_;
        return;
    }
    const QString key = job->keys[index];
    history_->series(key, job->since).then(this, [this, job, index, results, key](const QList<QPair<double, double>> &series) {
        const auto verdict =
            Core::LeakDetector::evaluate(sinceLastRestart(series), env_.clock().secondsSince1970, job->config);
        if (const auto *leaking = std::get_if<Core::LeakDetector::Leaking>(&verdict))
            results->insert(key, leaking->bytesPerHour);
        runLeakJob(job, index + 1, results);
    });
}

void GuardStore::applyLeakResults(const LeakJob &job, const QHash<QString, double> &results)
{
    const Core::Date at = env_.clock();
    for (auto it = results.cbegin(); it != results.cend(); ++it)
        lastLeakSeen_.insert(it.key(), {it.value(), at});
    QHash<QString, double> marked;
    for (auto it = lastLeakSeen_.begin(); it != lastLeakSeen_.end();) {
        if (at.timeIntervalSince(it->at) < leakMarkSeconds) {
            marked.insert(it.key(), it->rate);
            ++it;
        } else {
            it = lastLeakSeen_.erase(it);
        }
    }
    emit lastLeakSeenChanged();
    setLeaking(marked);
    if (!leakAlerts_)
        return;
    for (auto it = results.cbegin(); it != results.cend(); ++it) {
        const Core::Date now = env_.clock();
        const auto last = lastLeakAlert_.constFind(it.key());
        if (last != lastLeakAlert_.cend() && now.timeIntervalSince(*last) <= leakAlertInterval)
            continue;
        lastLeakAlert_.insert(it.key(), now);
        const Core::AppGroup group = job.groups.value(it.key());
        post(QStringLiteral("leak-") + it.key(), group.name + QStringLiteral(" may be leaking memory"),
             QStringLiteral("Growing about ") + Core::ByteCount::memory(wholeBytes(it.value())) +
                 QStringLiteral(" per hour, now ") + Core::ByteCount::memory(group.footprint) +
                 QStringLiteral(". Restarting it usually fixes this."),
             group.bundleID);
    }
}

quint64 GuardStore::wholeBytes(double rate)
{
    // Saturates: the detector's thresholds keep real rates far below this.
    if (!(rate > 0))
        return 0;
    if (rate >= 18446744073709551615.0)
        return std::numeric_limits<quint64>::max();
    return quint64(rate);
}

void GuardStore::setMeetingMode(bool on)
{
    if (on == meetingActive_)
        return;
    if (on) {
        QStringList paths;
        const QList<RunningApplication> apps = runningApplications();
        for (const QString &id : std::as_const(meetingApps_)) {
            if (isSessionComponent(id))
                continue;
            for (const RunningApplication &app : apps) {
                if (app.bundleID != id)
                    continue;
                if (app.bundlePath)
                    paths.append(*app.bundlePath);
                env_.terminate(app);
            }
        }
        paths.removeDuplicates();
        setMeetingSuspended(paths);
        setMeetingActive(true);
    } else {
        for (const QString &path : std::as_const(meetingSuspended_))
            env_.open(path);
        setMeetingSuspended({});
        setMeetingActive(false);
    }
}

void GuardStore::setMeetingActive(bool on)
{
    defaults().set(meetingActiveKey, on);
    if (std::exchange(meetingActive_, on) != on)
        emit meetingActiveChanged();
}

void GuardStore::setMeetingSuspended(const QStringList &paths)
{
    defaults().set(meetingSuspendedKey, paths);
    if (std::exchange(meetingSuspended_, paths) != paths)
        emit meetingSuspendedChanged();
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
        const QString file = p.path.isEmpty() ? QString() : Core::Text::lastPathComponent(p.path);
        if (exempt.contains(p.name) || (!file.isEmpty() && exempt.contains(file)))
            continue;
        // Never another user's process, this application or the session's own.
        if (p.uid != *env_.uid || p.pid == qint32(::getpid()) || isSessionComponent(p.name) ||
            isSessionComponent(file))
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
    // Titles and bodies carry application names: shown, never obeyed.
    request.title = Core::Text::displayable(title);
    request.body = Core::Text::displayable(body);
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
