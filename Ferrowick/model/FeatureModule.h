#pragma once

#include <QString>
#include <QStringList>

class AppModel;

// What a feature brings to the engine: its stores, made over the model's
// environment, and what it does with each finished pass. The root builds the
// modules in an order where each comes after the modules it reads, so a
// module finds what those provided (`AppModel::get`) while it builds.
class FeatureModule {
public:
    virtual ~FeatureModule() = default;

    // How other modules name this one in `reads`.
    virtual QString name() const = 0;
    // The modules whose stores or answers this one reads.
    virtual QStringList reads() const { return {}; }
    // Makes the stores (children of the model), provides them and the
    // answers other features ask for, and registers for passes.
    virtual void build(AppModel &model) = 0;
    // Starts what runs on its own (loops, timers), once every module is built.
    virtual void start() {}
    // Ends what must not outlive the application (runs it started), when
    // the application quits.
    virtual void quit() {}
};
