/*
 * Connects the guard jobs to the desktop. tick() runs the leak check and the quit rules once per
 * round, and the pressure alert and orphan clocks on every pass. The job objects decide what is
 * due, while the store supplies the time, the settings and the running applications, then acts
 * through the functions in env_. Activations and wakes reach the same clocks from outside tick(),
 * so idle and orphan time is measured against what the desktop reports. Alerts leave through
 * post(GuardAlert), which decides whether a quit may be offered.
 */
#include "Ferrowick/features/guard/GuardStore.h"

#include "Core/PressureLevel.h"
#include "Core/Text.h"
#include "Core/Toolchain.h"
#include "Ferrowick/features/guard/MeetingMode.h"
#include "Ferrowick/features/guard/SessionComponents.h"
#include "Ferrowick/model/HistoryKey.h"
#include "Ferrowick/model/MemoryHistory.h"
#include "Ferrowick/model/Snapshot.h"
#include "Format/Format.h"
#include "Platform/desktop/AppIdentity.h"
#include "Platform/desktop/X11Session.h"
#include "Platform/session/SessionEvents.h"
#include "Platform/session/UserDefaults.h"
#include <QCoreApplication>
#include <QSemaphore>

#include <algorithm>

#include <unistd.h>

// settings_ is built from env_.defaults, not from the moved-from argument; this works because the
// header declares env_ before settings_. The body then fills every empty function, so later code
// calls them without testing.
GuardStore::GuardStore(Environment environment, QObject *parent)
    : QObject(parent), env_(std::move(environment)), settings_(env_.defaults)
{
    if (!env_.clock)
        env_.clock = &Core::Date::now;
    // With no notification server, requests are dropped silently and the callers need no special
    // case.
    if (!env_.poster)
        env_.poster = [notifications = env_.notifications](const Platform::Notifications::Request &request) {
            if (notifications)
                notifications->add(request);
        };
    Workspace *workspace = env_.workspace;
    // Without a workspace the count is 0, which autoQuitOrphans() takes as nothing stopped, so no
    // alert is posted.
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
    if (!env_.isSessionPart)
        env_.isSessionPart = [workspace](qint32 pid) { return workspace && workspace->session().isPart(pid); };
    if (!env_.activityKnown)
        env_.activityKnown = &Platform::X11Session::available;
    if (!env_.uid)
        env_.uid = quint32(::getuid());
    Q_ASSERT(env_.history);
    // The setting is passed as a function because a check ends later than it starts: alerts turned
    // off while the history is being read are already off when the job asks.
    leaks_ = std::make_unique<LeakJob>(
        *env_.history, env_.clock, [this] { return settings_.leakAlerts(); },
        [this](const GuardAlert &alert) { post(alert); });
    connect(env_.history, &MemoryHistory::appNamesChanged, this, &GuardStore::appNamesChanged);
    connect(env_.history, &MemoryHistory::leakingChanged, this, &GuardStore::leakingChanged);
    connect(leaks_.get(), &LeakJob::lastSeenChanged, this, &GuardStore::lastLeakSeenChanged);
}

GuardStore::~GuardStore() = default;

void GuardStore::start()
{
    // A second call would connect the desktop handlers again and seed the rule clocks anew.
    if (started_)
        return;
    started_ = true;
    if (env_.desktopEvents)
        followDesktop();
    rules_.seed(runningApplications(), env_.clock());
}

void GuardStore::followDesktop()
{
    if (env_.workspace) {
        Workspace &workspace = *env_.workspace;
        // The workspace notices a new active application at its next pass; the
        // display tells at once.
        connect(&workspace, &Workspace::didActivateApplication, this, [this, &workspace] {
            // The handler receives no application, so it searches the list for the active one.
            // Applications without a bundle id are skipped, since the rule clocks are keyed by it.
            for (const RunningApplication &app : workspace.runningApplications())
                if (app.isActive && app.bundleID)
                    noteActivation(*app.bundleID);
        });
        Platform::X11Session::watchActiveWindow(this, [this, &workspace] {
            const auto pid = Platform::X11Session::activeWindowPid();
            // No known active window leaves the clocks as they are.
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

bool GuardStore::activityKnown() const { return env_.activityKnown(); }

QList<RunningApplication> GuardStore::runningApplications() const
{
    // Ferrowick is never a rule's target: its own desktop id counts as part
    // of the session, and its own process is left out under any other id.
    // Nor is any application whose process the desktop session found its own.
    QList<RunningApplication> apps = env_.runningApplications();
    const qint32 own = qint32(::getpid());
    apps.removeIf([own, this](const RunningApplication &app) { return app.pid == own || env_.isSessionPart(app.pid); });
    return apps;
}

void GuardStore::noteActivation(const QString &bundleID) { rules_.noteActivation(bundleID, env_.clock()); }

// Both sets of clocks restart from one reading of the time. Otherwise an app last used 10 minutes
// before an 8-hour sleep would seem idle for 8 hours and 10 minutes on waking.
void GuardStore::restartClocks()
{
    const Core::Date now = env_.clock();
    rules_.restart(now);
    orphans_.restart(now);
    emit orphanFirstSeenChanged();
}

// The leading :: selects the free function; without it the method would call itself forever.
// historyKeyOf() below needs it for the same reason.
bool GuardStore::isSessionComponent(const QString &nameOrBundleID) { return ::isSessionComponent(nameOrBundleID); }

QString GuardStore::historyKeyOf(const Core::AppGroup &group) { return ::historyKeyOf(group); }

const QSet<QString> &GuardStore::autoQuitExempt() { return OrphanClocks::exempt(); }

// The series is searched from its end. Values 100, 300, 120, 180 keep 120 and 180, because 120 is
// less than half of 300; a fall to exactly half cuts nothing.
QList<Core::LeakDetector::Sample> GuardStore::sinceLastRestart(const QList<QPair<double, double>> &series)
{
    return LeakJob::sinceLastRestart(series);
}

// Zero, negative and NaN rates give 0, fractions are cut off (1536.9 gives 1536), and rates from
// 2^64 up give the largest quint64.
quint64 GuardStore::wholeBytes(double rate) { return LeakJob::wholeBytes(rate); }

void GuardStore::tick(const Snapshot &snapshot)
{
    ++ticks_;
    const Core::Date now = env_.clock();
    // Every 30 s, after the history took its sample of the same pass.
    if (!lastRound_ || now.timeIntervalSince(*lastRound_) >= roundInterval) {
        // The first tick has no previous round and runs one at once. The interval counts from the
        // actual round: after one at 0 s, a pass at 29 s skips and one at 31 s runs, so the next
        // comes no earlier than 61 s.
        lastRound_ = now;
        if (settings_.leakAlerts())
            checkLeaks(snapshot);
        else if (!env_.history->leaking().isEmpty())
            leaks_->unmarkAll();
        applyQuitRules(now);
    }
    alertPressure(snapshot, now);
    // Updated even with auto-quit off, since orphanFirstSeen() exposes the clocks, and before
    // autoQuitOrphans() asks which orphans are due.
    orphans_.keep(snapshot.orphans, now);
    emit orphanFirstSeenChanged();
    if (settings_.autoQuitOrphansMinutes() > 0)
        autoQuitOrphans(snapshot, now);
}

void GuardStore::applyQuitRules(Core::Date now)
{
    // Without a way to see which app is in front, every app would look idle.
    if (settings_.quitRules().isEmpty() || !activityKnown())
        return;
    for (const QuitRules::Due &due : rules_.due(settings_.quitRules(), runningApplications(), now)) {
        // Said only when the request reached the app.
        if (env_.terminate(due.app))
            post(QuitRules::quitAlert(due.rule));
    }
}

// The job takes its candidates from the front of the list, at most 15, so snapshot.groups must
// come heaviest first. With any groups present, the marks change later, once the history has
// answered.
void GuardStore::checkLeaks(const Snapshot &snapshot) { leaks_->check(snapshot.groups, leakConfig()); }

void GuardStore::setMeetingMode(bool on)
{
    // Turning the mode on twice would otherwise replace the suspended list with one drawn from the
    // apps still running, and those already quit would not be reopened.
    if (on == settings_.meetingActive())
        return;
    if (on) {
        const MeetingMode::Suspension suspension =
            MeetingMode::suspension(settings_.meetingApps(), runningApplications());
        for (const RunningApplication &app : suspension.quit)
            env_.terminate(app);
        // The list is stored before the active flag, so a listener to meetingActiveChanged already
        // finds the suspended apps.
        if (settings_.setMeetingSuspended(suspension.paths))
            emit meetingSuspendedChanged();
        if (settings_.setMeetingActive(true))
            emit meetingActiveChanged();
    } else {
        // Reopening must come before the list is cleared below, as it is the record of what to
        // open.
        for (const QString &path : settings_.meetingSuspended())
            env_.open(path);
        if (settings_.setMeetingSuspended({}))
            emit meetingSuspendedChanged();
        if (settings_.setMeetingActive(false))
            emit meetingActiveChanged();
    }
}

void GuardStore::alertPressure(const Snapshot &snapshot, Core::Date now)
{
    // The alert names the heaviest group the user could quit.
    QList<Core::AppGroup> groups = snapshot.groups;
    // One session process excludes its whole group: with pids 812 and 900, of which only 900
    // belongs to the session, the group is not named. This works on a copy, and the pressure
    // reading itself is unaffected.
    groups.removeIf([this](const Core::AppGroup &group) {
        return std::any_of(group.pids.cbegin(), group.pids.cend(), env_.isSessionPart);
    });
    const auto alert = pressure_.update(snapshot.memory.pressure, groups, now, settings_.pressureAlerts());
    emit pressureChanged();
    if (alert)
        post(*alert);
}

void GuardStore::autoQuitOrphans(const Snapshot &snapshot, Core::Date now)
{
    QList<Core::Orphan> due =
        orphans_.due(snapshot.orphans, now, settings_.autoQuitOrphansMinutes(), *env_.uid, qint32(::getpid()));
    due.removeIf([this](const Core::Orphan &orphan) { return env_.isSessionPart(orphan.process.pid); });
    if (due.isEmpty())
        return;
    QList<ProcessControl::Target> targets;
    // The start time goes with the pid, so that a later process given the same pid can be told
    // apart.
    for (const Core::Orphan &orphan : due)
        targets.append({orphan.process.pid, orphan.process.startTime});
    // Only what was actually signalled is reported as stopped.
    const int stopped = env_.killTree(targets);
    // All due orphans are forgotten, reached or not, while the alert depends on the count: 3 due
    // and 0 reached forgets 3 and posts nothing.
    orphans_.forget(due);
    emit orphanFirstSeenChanged();
    if (stopped > 0)
        post(OrphanClocks::stoppedAlert(stopped, due, now));
}

void GuardStore::setPressureAlerts(bool on)
{
    if (settings_.setPressureAlerts(on))
        emit pressureAlertsChanged();
}

void GuardStore::setLeakAlerts(bool on)
{
    if (settings_.setLeakAlerts(on))
        emit leakAlertsChanged();
}

void GuardStore::setAutoQuitOrphansMinutes(qint64 minutes)
{
    // The stored value is kept within limits and the signal carries none, so listeners must read
    // it back rather than assume the argument was taken.
    if (settings_.setAutoQuitOrphansMinutes(minutes))
        emit autoQuitOrphansMinutesChanged();
}

void GuardStore::setQuitRules(const QList<Core::QuitRule> &rules)
{
    if (settings_.setQuitRules(rules))
        emit quitRulesChanged();
}

void GuardStore::setMeetingApps(const QStringList &bundleIDs)
{
    if (settings_.setMeetingApps(bundleIDs))
        emit meetingAppsChanged();
}

Core::LeakDetector::Config GuardStore::leakConfig() const { return settings_.leakConfig(); }

Core::LeakDetector::Config GuardStore::leakConfigFor(qint64 n) { return GuardSettings::leakConfigFor(n); }

Platform::Notifications::Request GuardStore::notification(const QString &identifier, const QString &title,
                                                          const QString &body, const std::optional<QString> &bundleID)
{
    return GuardAlert{identifier, title, body, bundleID}.request();
}

void GuardStore::post(const QString &identifier, const QString &title, const QString &body,
                      const std::optional<QString> &bundleID)
{
    // Goes through the overload below so that these alerts get the same session check.
    post(GuardAlert{identifier, title, body, bundleID});
}

void GuardStore::post(const GuardAlert &alert)
{
    // An alert about a part of the desktop session (a leaking shell) says so,
    // but offers no quit.
    if (alert.bundleID) {
        // Asks env_ directly: the member runningApplications() leaves out the very session parts
        // this loop looks for.
        for (const RunningApplication &app : env_.runningApplications()) {
            if (app.bundleID == alert.bundleID && env_.isSessionPart(app.pid)) {
                GuardAlert plain = alert;
                plain.bundleID.reset();
                env_.poster(plain.request());
                return;
            }
        }
    }
    // Alerts without a bundle id, or whose app is not running as a session part, go out unchanged.
    env_.poster(alert.request());
}

const QHash<QString, QString> &GuardStore::appNames() const { return env_.history->appNames(); }

const QHash<QString, double> &GuardStore::leaking() const { return env_.history->leaking(); }

// Nothing is emitted here, because the constructor relays the history's own change signal; the
// same holds for setLeaking().
void GuardStore::setAppNames(const QHash<QString, QString> &names) { env_.history->setAppNames(names); }

// Rates set here last until the next leak check finishes, which replaces the whole table with its
// own marks.
void GuardStore::setLeaking(const QHash<QString, double> &rates) { env_.history->setLeaking(rates); }
