/*
 * Keeps the state behind the Docker page current by polling DockerClient and by running actions
 * that end in a fresh read. loop() alternates refresh() and sleep(); act() and compose() run a
 * command, record a failure and go through refresh() as well, while toggleBrew() reads back just
 * the Homebrew list. Results land through setters that signal a change only when the value
 * differs. The coroutines may resume after the store is destroyed, so they test a QPointer after
 * an await before touching a member again.
 */
#include "Ferrowick/features/docker/DockerStore.h"

#include "Ferrowick/engine/OwnedSleep.h"

#include <QPointer>

DockerStore::Environment DockerStore::Environment::system()
{
    Environment e;
    e.client = DockerClient::Environment::system();
    e.starter = DockerEngineStarter::Environment::system();
    return e;
}

DockerStore::DockerStore(QObject *parent) : DockerStore(Environment::system(), parent) {}

DockerStore::DockerStore(Environment environment, QObject *parent)
    : ContainerPorts(parent), client_(std::make_unique<DockerClient>(environment.client)),
      starter_(environment.starter), sleep_(std::move(environment.sleep)), clock_(std::move(environment.clock))
{
    // The client looked for the tool as it was made.
    installed_ = DockerClient::findDockerBinary(client_->environment()).has_value();
}

DockerStore::~DockerStore() = default;

Core::Date DockerStore::now() const { return clock_ ? clock_() : Core::Date::now(); }

QCoro::Task<> DockerStore::sleep(std::chrono::milliseconds duration) const
{
    if (sleep_) {
        // A copy: the store may go while the sleep runs.
        const Sleeper sleeper = sleep_;
        QCoro::Task<> slept = sleeper(duration);
        co_await slept;
        co_return;
    }
    // Ends with the store; its loop then finds it gone.
    QCoro::Task<bool> slept = sleepOwned(*this, duration);
    co_await slept;
}

void DockerStore::start()
{
    // The stored task doubles as the started flag, so a second call cannot set up a second loop.
    if (loop_)
        return;
    loop_.emplace(loop());
}

QCoro::Task<> DockerStore::loop()
{
    // Held weakly: the loop ends when the store is gone.
    QPointer<DockerStore> self(this);
    while (self) {
        QCoro::Task<> refreshed = refresh(false);
        co_await refreshed;
        if (!self)
            co_return;
        // A change of visibility during the sleep does not cut it short; the
        // page refreshes by itself when it comes on screen.
        QCoro::Task<> slept = sleep(visible_ ? visibleInterval : hiddenInterval);
        // The pause counts from the end of a refresh, so a refresh that takes 2 s on a visible
        // page gives a round of 7 s, and the loop's own refreshes do not overlap.
        co_await slept;
    }
}

QCoro::Task<> DockerStore::refresh(bool force)
{
    QPointer<DockerStore> self(this);
    // The store owns the client, so this raw pointer is used again only after a check that the
    // store still exists.
    DockerClient *client = client_.get();

    QCoro::Task<bool> checked = client->available();
    const bool ok = co_await checked;
    if (!self)
        co_return;
    setAvailable(ok);
    // Must follow available(): the refusal is what the last availability check found.
    QCoro::Task<std::optional<QString>> refused = client->refusal();
    const std::optional<QString> refusal = co_await refused;
    if (!self)
        co_return;
    setRefusal(refusal);
    QCoro::Task<std::optional<QString>> tool = client->binary();
    const bool found = (co_await tool).has_value();
    if (!self)
        co_return;
    setInstalled(found);

    if (ok) {
        // Figures only while the page shows them.
        QCoro::Task<QList<Core::Container>> listed = client->containers(visible_);
        const QList<Core::Container> list = co_await listed;
        if (!self)
            co_return;
        setContainers(list);
    } else {
        // Without an engine the list is emptied, so hostPortMap() stops naming containers from an
        // earlier answer.
        setContainers({});
    }

    // Homebrew is asked only while the page is on screen, whatever docker does.
    const Core::Date t = now();
    // The first refresh on a visible page is due at once, as lastBrew_ starts in the distant past.
    // After that the comparison is strict: 60 s after the last request the list is not yet due, at
    // 61 s it is. Forcing skips the interval but not the visibility test.
    if (visible_ && (force || t.timeIntervalSince(lastBrew_) > brewInterval)) {
        // Stamped before the await, so another unforced refresh that starts while brew is running
        // does not ask a second time. An empty answer waits out the interval too.
        lastBrew_ = t;
        QCoro::Task<QList<Core::BrewService>> listed = client->brewServices();
        const QList<Core::BrewService> services = co_await listed;
        if (!self)
            co_return;
        setBrew(services);
    }
}

// The discarded task runs on by itself; a failure reaches the page through error().
void DockerStore::stopContainer(const Core::Container &container) { act(QStringLiteral("stop"), container); }

QCoro::Task<> DockerStore::act(QString verb, Core::Container container)
{
    QPointer<DockerStore> self(this);
    // Docker refuses to start a paused container and wants unpause instead. Other verbs pass
    // unchanged.
    if (verb == u"start" && container.state == u"paused")
        verb = QStringLiteral("unpause");
    const QString key = container.id;
    addBusy(key);
    QCoro::Task<std::optional<QString>> ran = client_->action(verb, container.id);
    const std::optional<QString> failure = co_await ran;
    if (!self)
        co_return;
    // A success leaves an earlier error standing; it goes when setError() is called with nothing.
    if (failure)
        setError(failure);
    QCoro::Task<> refreshed = refresh(false);
    // The key stays busy until the new list is in, so the container is not shown as idle with its
    // old state.
    co_await refreshed;
    if (self)
        removeBusy(key);
}

QCoro::Task<> DockerStore::compose(QString verb, QString project)
{
    QPointer<DockerStore> self(this);
    // Project names share the one busy set with container ids and the prefixed Homebrew keys.
    addBusy(project);
    QCoro::Task<std::optional<QString>> ran = client_->compose(verb, project);
    const std::optional<QString> failure = co_await ran;
    if (!self)
        co_return;
    if (failure)
        setError(failure);
    QCoro::Task<> refreshed = refresh(false);
    co_await refreshed;
    if (self)
        removeBusy(project);
}

QCoro::Task<> DockerStore::toggleBrew(Core::BrewService service)
{
    QPointer<DockerStore> self(this);
    // The prefix keeps a service apart from a compose project of the same name: "redis" is the
    // project, "brew:redis" the service.
    const QString key = brewKeyPrefix + service.name;
    addBusy(key);
    // The direction comes from the caller's copy of the service: one marked running is stopped,
    // any other is started.
    QCoro::Task<std::optional<QString>> ran = client_->brewAction(service.name, !service.running);
    const std::optional<QString> failure = co_await ran;
    if (!self)
        co_return;
    if (failure)
        setError(failure);
    // Reloaded whatever the outcome, without moving the Homebrew clock.
    QCoro::Task<QList<Core::BrewService>> listed = client_->brewServices();
    const QList<Core::BrewService> services = co_await listed;
    if (!self)
        co_return;
    setBrew(services);
    removeBusy(key);
}

QCoro::Task<> DockerStore::loadLogs(Core::Container container)
{
    QPointer<DockerStore> self(this);
    // Another container's lines must not show under this one; the same
    // container's stay until the new ones arrive.
    if (logsID_ != container.id)
        setLogs({});
    // Set before the await, so it names the newest request. If A's logs are asked for and then
    // B's, this holds B when A's lines arrive, and the test below drops them.
    logsID_ = container.id;
    QCoro::Task<QStringList> fetched = client_->logs(container.id, logTail);
    const QStringList lines = co_await fetched;
    if (!self)
        co_return;
    if (logsID_ == container.id)
        setLogs(lines);
}

QCoro::Task<> DockerStore::startDockerApp()
{
    QPointer<DockerStore> self(this);
    QCoro::Task<DockerEngineStarter::Outcome> started = starter_.start();
    const DockerEngineStarter::Outcome outcome = co_await started;
    if (!self)
        co_return;
    if (outcome.error) {
        setError(outcome.error);
        co_return;
    }
    if (outcome.advice) {
        setNotice(outcome.advice);
        co_return;
    }
    // Neither error nor advice means a user unit was asked to start. That command returns before
    // the engine is up, hence the wait.
    QCoro::Task<> waited = sleep(engineStartWait);
    co_await waited;
    if (!self)
        co_return;
    // The 30-s availability cache would hide the engine coming up.
    QCoro::Task<> cleared = client_->invalidate();
    co_await cleared;
    if (!self)
        co_return;
    QCoro::Task<> refreshed = refresh(false);
    co_await refreshed;
}

QHash<quint16, QString> DockerStore::hostPortMap() const
{
    QHash<quint16, QString> map;
    for (const Core::Container &c : containers_) {
        // Only the exact state "running" counts, so the ports of a paused container are left out.
        if (c.state != u"running")
            continue;
        for (quint16 port : c.hostPorts)
            map.insert(port, c.name);
    }
    return map;
}

void DockerStore::setAvailable(std::optional<bool> value)
{
    // available_ starts empty, and an empty optional differs from false, so the first answer
    // signals even when no engine responds.
    if (value == available_)
        return;
    // Stored before the signal, so a slot that reads available() gets the new value; the other
    // setters keep the same order.
    available_ = value;
    emit availableChanged();
}

void DockerStore::setInstalled(bool value)
{
    if (value == installed_)
        return;
    installed_ = value;
    emit installedChanged();
}

void DockerStore::setContainers(const QList<Core::Container> &value)
{
    if (value == containers_)
        return;
    containers_ = value;
    emit containersChanged();
}

void DockerStore::setBrew(const QList<Core::BrewService> &value)
{
    if (value == brew_)
        return;
    brew_ = value;
    emit brewChanged();
}

void DockerStore::setError(const std::optional<QString> &error)
{
    // The same failure twice in a row signals once, unless the text was cleared in between.
    if (error == error_)
        return;
    error_ = error;
    emit errorChanged();
}

void DockerStore::setNotice(const std::optional<QString> &notice)
{
    if (notice == notice_)
        return;
    notice_ = notice;
    emit noticeChanged();
}

void DockerStore::setSelectedID(const std::optional<QString> &id)
{
    if (id == selectedID_)
        return;
    selectedID_ = id;
    emit selectedIDChanged();
}

void DockerStore::setLogs(const QStringList &value)
{
    if (value == logs_)
        return;
    logs_ = value;
    emit logsChanged();
}

// Only records the flag; figures and the Homebrew list follow with the next refresh that reads it.
void DockerStore::setVisible(bool visible)
{
    if (visible == visible_)
        return;
    visible_ = visible;
    emit visibleChanged();
}

void DockerStore::setRefusal(const std::optional<QString> &value)
{
    if (value == refusal_)
        return;
    refusal_ = value;
    emit refusalChanged();
}

void DockerStore::addBusy(const QString &key)
{
    // Keys are held once and not counted, so a single removeBusy() frees a key however often it
    // was added.
    if (busy_.contains(key))
        return;
    busy_.insert(key);
    emit busyChanged();
}

void DockerStore::removeBusy(const QString &key)
{
    // remove() tells whether the key was present, so an unknown key sends no signal.
    if (busy_.remove(key))
        emit busyChanged();
}
