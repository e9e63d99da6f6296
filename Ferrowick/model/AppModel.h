#pragma once

#include "Ferrowick/model/AppEnvironment.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <typeindex>
#include <unordered_map>
#include <vector>

class AppSettings;
class FeatureModule;
class PassFeed;
class Workspace;
struct Snapshot;

// The application's shared state: the latest snapshot and the settings. The
// features' stores are made by their modules (`install`), which provide them,
// and the answers other features ask for, by type (`get`); each finished pass
// goes to the handlers the modules registered, in the order they were built.
class AppModel : public QObject {
    Q_OBJECT
public:
    // Builds the model over `environment`, whose workspace, defaults and
    // notifications must outlive the model. The environment's clock, when
    // given, is the one the stores read instead of the system's (tests and
    // benchmarks that run simulated hours).
    explicit AppModel(AppEnvironment environment, QObject *parent = nullptr);
    ~AppModel() override;

    // The finished passes: the latest, its handlers and its sources.
    PassFeed &passes() { return *passes_; }
    const PassFeed &passes() const { return *passes_; }
    const Snapshot &snapshot() const;
    // Notifies on every assignment, changed or not.
    void setSnapshot(const Snapshot &snapshot);

    // Builds `modules`, each after the modules that provide what it needs,
    // then puts the pass sources they added in the order their readings ask.
    // A need nobody provides, a part two modules provide, or a circle of
    // needs is an error: its message, and nothing is built. So is a source
    // that reads what no source produces.
    std::optional<QString> install(std::vector<std::unique_ptr<FeatureModule>> modules);
    // The names of the installed modules in the order they were built.
    QStringList moduleNames() const;

    // What a module provides for others to read: its store, or an answer
    // named in model/. The part must outlive the model's use of it.
    // A module provides, while it builds, only what it declared.
    template <typename T>
    void provide(T &part)
    {
        checkDeclared(typeid(T), Declared::provided);
        parts_[std::type_index(typeid(T))] = &part;
    }
    template <typename T>
    T *find() const
    {
        const auto it = parts_.find(std::type_index(typeid(T)));
        return it == parts_.end() ? nullptr : static_cast<T *>(it->second);
    }
    // A part a module must have provided: reading one that was not is a
    // fault of the module list, not of the user's machine. A module reads,
    // while it builds, only what it declared it needs.
    template <typename T>
    T &get() const
    {
        checkDeclared(typeid(T), Declared::needed);
        T *part = find<T>();
        if (!part)
            qFatal("No module provides %s", typeid(T).name());
        return *part;
    }

    AppSettings &settings() const { return *settings_; }

    // Starts every module, in the order they were built (the sampler's
    // first), then applies the task-bar policy and the appearance. Called
    // once at launch.
    void start();
    // Lets every module end what must not outlive the application, the last
    // built first.
    void quit();

    // The running applications the model acts on.
    Workspace &workspace() const { return *environment_.workspace; }
    // What the model was built over.
    const AppEnvironment &environment() const { return environment_; }

signals:
    void snapshotChanged();

private:
    enum class Declared { needed, provided };
    // Stops on a part the module being built did not declare.
    void checkDeclared(const std::type_info &type, Declared as) const;

    // Before the stores: it outlives them, and the sources it holds outlive
    // the sampler's worker. Held apart, so a file that reads no pass does not
    // build against the snapshot's type.
    std::unique_ptr<PassFeed> passes_;
    AppSettings *settings_ = nullptr;
    AppEnvironment environment_;
    std::vector<std::unique_ptr<FeatureModule>> modules_;
    const FeatureModule *building_ = nullptr;
    std::unordered_map<std::type_index, void *> parts_;
};
