#include "Ferrowick/features/docker/DockerClient.h"

#include "Core/DockerParse.h"
#include "Core/Text.h"
#include "Ferrowick/engine/Strand.h"
#include "Ferrowick/services/Shell.h"
#include "Platform/net/ContainerTools.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <charconv>

namespace {

// Lines of a tool's output, empty ones dropped.
QStringList lines(const QString &text) { return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

// The whole text as a decimal number, or nothing ("--", "", "1.5x").
std::optional<double> decimal(const QString &text)
{
    const QByteArray ascii = text.toLatin1();
    if (ascii.isEmpty() || text.size() != ascii.size())
        return std::nullopt;
    double value = 0;
    const char *first = ascii.constData();
    const char *last = first + ascii.size();
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last)
        return std::nullopt;
    return value;
}

// Failure text of a command: its standard error, trimmed; possibly empty.
std::optional<QString> outcome(const Shell::Result &r)
{
    if (r.status == 0)
        return std::nullopt;
    return r.stderr.trimmed();
}

// A name taken from docker's or brew's own output goes to the tool as an
// argument; one that starts with a dash would be read as an option.
bool looksLikeOption(const QString &value) { return value.isEmpty() || value.startsWith(QLatin1Char('-')); }

} // namespace

struct DockerClient::Impl {
    struct Cached {
        bool ok = false;
        Core::Date at;
        std::optional<QString> refusal;
    };
    // What an availability check does next: answer at once, or run the tool.
    struct Gate {
        std::optional<bool> answer;
        QString binary;
    };

    Environment env;
    std::optional<Cached> cached;
    std::optional<QString> binary;
    // Last, so it is destroyed first and lets queued work finish.
    Strand strand{QStringLiteral("docker-client")};

    Core::Date now() const { return env.clock ? env.clock() : Core::Date::now(); }

    // Steps of an availability check that need no tool run; on the strand.
    Gate gate()
    {
        if (!binary) {
            if (auto found = findDockerBinary(env)) {
                binary = found;
                cached.reset(); // a tool just installed: the old "no" no longer holds
            }
        }
        const Core::Date t = now();
        // An answer stamped in the future counts as fresh.
        if (cached && t.timeIntervalSince(cached->at) < availabilityLifetime)
            return {cached->ok, {}};
        if (!binary || !dockerSocketExists(env)) {
            cached = Cached{false, t, std::nullopt};
            return {false, {}};
        }
        return {std::nullopt, *binary};
    }
};

DockerClient::Environment DockerClient::Environment::system()
{
    const auto locations = Platform::ContainerTools::fromEnvironment();
    Environment e;
    e.dockerCandidates = locations.dockerCandidates;
    e.searchDirectories = Shell::searchDirectories();
    e.dockerSockets = locations.dockerSockets;
    e.brewCandidates = locations.brewCandidates;
    e.brewSearchDirectories = Shell::searchDirectories();
    return e;
}

DockerClient::DockerClient() : DockerClient(Environment::system()) {}

DockerClient::DockerClient(Environment environment) : impl_(std::make_shared<Impl>())
{
    impl_->env = std::move(environment);
    impl_->binary = findDockerBinary(impl_->env);
}

DockerClient::~DockerClient() = default;

const DockerClient::Environment &DockerClient::environment() const { return impl_->env; }

std::optional<QString> DockerClient::findDockerBinary(const Environment &environment)
{
    return Shell::which(QStringLiteral("docker"), environment.dockerCandidates, environment.searchDirectories);
}

bool DockerClient::dockerSocketExists(const Environment &environment)
{
    // Existence only (through symbolic links); nothing is opened.
    return std::any_of(environment.dockerSockets.cbegin(), environment.dockerSockets.cend(),
                       [](const QString &path) { return QFileInfo::exists(path); });
}

std::optional<QString> DockerClient::findBrew(const Environment &environment)
{
    return Shell::which(QStringLiteral("brew"), environment.brewCandidates, environment.brewSearchDirectories);
}

QCoro::Task<bool> DockerClient::available()
{
    // The frame keeps the state alive even if the client goes meanwhile.
    const std::shared_ptr<Impl> impl = impl_;
    Impl *s = impl.get();
    QFuture<Impl::Gate> gated = s->strand.run([s] { return s->gate(); });
    const Impl::Gate gate = co_await gated;
    if (gate.answer)
        co_return *gate.answer;

    QFuture<Shell::Result> ran = Shell::runAsync(
        gate.binary, {QStringLiteral("version"), QStringLiteral("--format"), QStringLiteral("{{.Server.Version}}")},
        std::nullopt, s->env.timeouts.availability);
    const Shell::Result r = co_await ran;
    // The server's version, printed only when an engine answered.
    const bool ok = r.status == 0 && !r.stdout.trimmed().isEmpty();
    const std::optional<QString> refused = ok ? std::nullopt : refusalText(r.stderr);
    QFuture<void> stored = s->strand.run([s, ok, refused] { s->cached = Impl::Cached{ok, s->now(), refused}; });
    co_await stored;
    co_return ok;
}

QCoro::Task<std::optional<QString>> DockerClient::refusal()
{
    const std::shared_ptr<Impl> impl = impl_;
    Impl *s = impl.get();
    QFuture<std::optional<QString>> read =
        s->strand.run([s] { return s->cached ? s->cached->refusal : std::optional<QString>(); });
    co_return co_await read;
}

QCoro::Task<> DockerClient::invalidate()
{
    const std::shared_ptr<Impl> impl = impl_;
    Impl *s = impl.get();
    QFuture<void> done = s->strand.run([s] { s->cached.reset(); });
    co_await done;
}

QCoro::Task<std::optional<QString>> DockerClient::binary()
{
    const std::shared_ptr<Impl> impl = impl_;
    Impl *s = impl.get();
    QFuture<std::optional<QString>> read = s->strand.run([s] { return s->binary; });
    co_return co_await read;
}

QCoro::Task<QList<Core::Container>> DockerClient::containers(bool withStats)
{
    const std::shared_ptr<Impl> impl = impl_;
    Impl *s = impl.get();
    QFuture<std::optional<QString>> read = s->strand.run([s] { return s->binary; });
    const std::optional<QString> tool = co_await read;
    if (!tool)
        co_return QList<Core::Container>{};

    // Whatever the exit status, the lines that parse are used.
    QFuture<Shell::Result> listed = Shell::runAsync(
        *tool, {QStringLiteral("ps"), QStringLiteral("-a"), QStringLiteral("--format"), QStringLiteral("{{json .}}")},
        std::nullopt, s->env.timeouts.list);
    const Shell::Result list = co_await listed;
    QFuture<QList<Core::Container>> parsed = s->strand.run([out = list.stdout] {
        QList<Core::Container> found = parseContainers(out);
        sortContainers(found);
        return found;
    });
    QList<Core::Container> found = co_await parsed;

    const bool anyRunning =
        std::any_of(found.cbegin(), found.cend(), [](const Core::Container &c) { return c.isRunning(); });
    if (!withStats || !anyRunning)
        co_return found;

    QFuture<Shell::Result> measured = Shell::runAsync(*tool,
                                                      {QStringLiteral("stats"), QStringLiteral("--no-stream"),
                                                       QStringLiteral("--format"), QStringLiteral("{{json .}}")},
                                                      std::nullopt, s->env.timeouts.stats);
    const Shell::Result stats = co_await measured;
    QFuture<QList<Core::Container>> filled = s->strand.run([found, out = stats.stdout]() mutable {
        applyStats(found, out);
        return found;
    });
    co_return co_await filled;
}

QCoro::Task<std::optional<QString>> DockerClient::action(QString verb, QString id)
{
    const std::shared_ptr<Impl> impl = impl_;
    Impl *s = impl.get();
    QFuture<std::optional<QString>> read = s->strand.run([s] { return s->binary; });
    const std::optional<QString> tool = co_await read;
    if (!tool)
        co_return missingTool;
    // "--" ends docker's options: an id that starts with a dash stays an id.
    QFuture<Shell::Result> ran =
        Shell::runAsync(*tool, {verb, QStringLiteral("--"), id}, std::nullopt, s->env.timeouts.action);
    const Shell::Result r = co_await ran;
    co_return outcome(r);
}

QCoro::Task<std::optional<QString>> DockerClient::compose(QString verb, QString project)
{
    const std::shared_ptr<Impl> impl = impl_;
    Impl *s = impl.get();
    QFuture<std::optional<QString>> read = s->strand.run([s] { return s->binary; });
    const std::optional<QString> tool = co_await read;
    if (!tool)
        co_return missingTool;
    // The project is the value of -p; an empty one would make compose pick
    // a project from our working folder.
    if (looksLikeOption(project))
        co_return QStringLiteral("Not a compose project name: \"%1\"").arg(project);
    QFuture<Shell::Result> ran = Shell::runAsync(
        *tool, {QStringLiteral("compose"), QStringLiteral("-p"), project, verb}, std::nullopt, s->env.timeouts.action);
    const Shell::Result r = co_await ran;
    co_return outcome(r);
}

QCoro::Task<QStringList> DockerClient::logs(QString id, int tail)
{
    const std::shared_ptr<Impl> impl = impl_;
    Impl *s = impl.get();
    QFuture<std::optional<QString>> read = s->strand.run([s] { return s->binary; });
    const std::optional<QString> tool = co_await read;
    if (!tool)
        co_return QStringList{};
    QFuture<Shell::Result> ran =
        Shell::runAsync(*tool,
                        {QStringLiteral("logs"), QStringLiteral("--tail"), QString::number(tail),
                         QStringLiteral("--timestamps"), QStringLiteral("--"), id},
                        std::nullopt, s->env.timeouts.logs);
    const Shell::Result r = co_await ran;
    // Megabytes of output are merged here, not on the GUI thread.
    QFuture<QStringList> merged = s->strand.run([out = r.stdout, err = r.stderr] { return mergeLogs(out, err); });
    co_return co_await merged;
}

QCoro::Task<QList<Core::BrewService>> DockerClient::brewServices()
{
    // Not bound to the actor: brew is looked up again on every call.
    const Environment env = impl_->env;
    QFuture<std::optional<QString>> found = QtConcurrent::run(Pools::utility(), [env] { return findBrew(env); });
    const std::optional<QString> brew = co_await found;
    if (!brew)
        co_return QList<Core::BrewService>{};
    QFuture<Shell::Result> ran = Shell::runAsync(
        *brew, {QStringLiteral("services"), QStringLiteral("info"), QStringLiteral("--all"), QStringLiteral("--json")},
        std::nullopt, env.timeouts.brew);
    const Shell::Result r = co_await ran;
    // The exit status is not consulted: a printed list counts.
    QFuture<QList<Core::BrewService>> decoded = QtConcurrent::run(Pools::utility(), [out = r.stdout] {
        return Core::BrewService::listFromJson(out.toUtf8()).value_or(QList<Core::BrewService>{});
    });
    co_return co_await decoded;
}

QCoro::Task<std::optional<QString>> DockerClient::brewAction(QString name, bool start)
{
    const Environment env = impl_->env;
    QFuture<std::optional<QString>> found = QtConcurrent::run(Pools::utility(), [env] { return findBrew(env); });
    const std::optional<QString> brew = co_await found;
    if (!brew)
        co_return missingBrew;
    if (looksLikeOption(name))
        co_return QStringLiteral("Not a service name: \"%1\"").arg(name);
    QFuture<Shell::Result> ran = Shell::runAsync(
        *brew, {QStringLiteral("services"), start ? QStringLiteral("start") : QStringLiteral("stop"), name},
        std::nullopt, env.timeouts.brew);
    const Shell::Result r = co_await ran;
    co_return outcome(r);
}

QList<Core::Container> DockerClient::parseContainers(const QString &listOutput)
{
    QList<Core::Container> found;
    for (const QString &line : lines(listOutput)) {
        auto container = Core::DockerParse::container(line);
        if (!container)
            continue;
        // The listing has no health field of its own; the status text says it.
        if (!container->health)
            container->health = healthFromStatus(container->status);
        // What the engine reports is shown, never obeyed: a newline or a
        // direction override in a name must not reshape a row or a menu.
        // Actions go by id, which stays as the engine gave it; the compose
        // project stays too, as compose commands name it.
        container->name = Core::Text::displayable(container->name);
        container->image = Core::Text::displayable(container->image);
        container->status = Core::Text::displayable(container->status);
        found << *container;
    }
    return found;
}

void DockerClient::applyStats(QList<Core::Container> &containers, const QString &statsOutput)
{
    QHash<QString, QJsonObject> rows;
    for (const QString &line : lines(statsOutput)) {
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8());
        if (!doc.isObject())
            continue;
        const QJsonObject row = doc.object();
        const QJsonValue id = row.value(QLatin1String("ID"));
        if (!id.isString())
            continue;
        rows.insert(id.toString(), row); // a later row for the same id wins
    }
    for (Core::Container &c : containers) {
        const auto it = rows.constFind(c.id);
        if (it == rows.constEnd())
            continue;
        const QJsonValue cpu = it->value(QLatin1String("CPUPerc"));
        c.cpuPercent = cpu.isString() ? decimal(cpu.toString().remove(QLatin1Char('%'))) : std::nullopt;
        const QJsonValue memory = it->value(QLatin1String("MemUsage"));
        if (memory.isString()) {
            c.memoryUsage = memory.toString();
            c.memoryBytes = Core::DockerParse::memoryBytes(*c.memoryUsage);
        } else {
            c.memoryUsage.reset();
            c.memoryBytes.reset();
        }
    }
}

void DockerClient::sortContainers(QList<Core::Container> &containers)
{
    const QString none = QStringLiteral("~");
    std::stable_sort(containers.begin(), containers.end(), [&none](const Core::Container &a, const Core::Container &b) {
        const int byProject = Core::Text::plainCompare(a.project.value_or(none), b.project.value_or(none));
        if (byProject != 0)
            return byProject < 0;
        return Core::Text::plainLess(a.name, b.name);
    });
}

QStringList DockerClient::mergeLogs(const QString &out, const QString &err)
{
    QStringList all = lines(out);
    all += lines(err);
    // Standard output first, so a stable sort keeps it ahead within a second.
    std::stable_sort(all.begin(), all.end(), [](const QString &a, const QString &b) {
        return QStringView(a).left(19).compare(QStringView(b).left(19)) < 0;
    });
    // One huge line would stall any view that draws it.
    QStringList result;
    result.reserve(all.size());
    for (const QString &line : std::as_const(all)) {
        if (line.size() <= maxLogLineLength) {
            result << line;
            continue;
        }
        for (qsizetype at = 0; at < line.size(); at += maxLogLineLength)
            result << line.mid(at, maxLogLineLength);
    }
    return result;
}

std::optional<QString> DockerClient::healthFromStatus(const QString &status)
{
    if (status.endsWith(QLatin1String("(unhealthy)")))
        return QStringLiteral("unhealthy");
    if (status.endsWith(QLatin1String("(healthy)")))
        return QStringLiteral("healthy");
    if (status.endsWith(QLatin1String("(health: starting)")))
        return QStringLiteral("starting");
    return std::nullopt;
}

std::optional<QString> DockerClient::refusalText(const QString &stderrText)
{
    // The engine's line, not a warning about the user's own config file.
    std::optional<QString> found;
    for (const QString &line : lines(stderrText)) {
        const QString trimmed = line.trimmed();
        if (!trimmed.contains(QLatin1String("permission denied"), Qt::CaseInsensitive))
            continue;
        if (!found || trimmed.contains(QLatin1String("daemon"), Qt::CaseInsensitive))
            found = trimmed;
    }
    constexpr qsizetype longest = 1000;
    if (found && found->size() > longest)
        found = found->left(longest) + QChar(0x2026);
    return found;
}
