#pragma once

#include "Ferrowick/model/PartType.h"

#include <QList>
#include <QString>

class AppModel;

// What a feature brings to the engine: its stores, made over the model's
// environment, and what it does with each finished pass. A module declares
// by type the parts it needs from other modules and the parts it provides;
// the root checks that every need has a provider before it builds anything,
// then builds each module after the modules that provide what it needs, so a
// module finds its needs (`AppModel::get`) while it builds.
class FeatureModule {
public:
    virtual ~FeatureModule() = default;

    // How the module is named in messages and in the built order.
    virtual QString name() const = 0;
    // The parts of other modules this one reads: stores or answers named in
    // model/.
    virtual QList<PartType> needs() const { return {}; }
    // The parts this one provides (`AppModel::provide`) while it builds.
    virtual QList<PartType> provides() const { return {}; }
    // Makes the stores (children of the model), provides them and the
    // answers other features ask for, and registers for passes.
    virtual void build(AppModel &model) = 0;
    // Starts what runs on its own (loops, timers), once every module is built.
    virtual void start() {}
    // Ends what must not outlive the application (runs it started), when
    // the application quits.
    virtual void quit() {}
};
