#pragma once

#include "Ferrowick/model/FeatureModule.h"

#include <memory>

class WidgetPublisher;

// The desktop widgets' file: written from each pass with the server rows of
// that pass, when the environment asks for it.
class WidgetsModule final : public FeatureModule {
public:
    WidgetsModule();
    ~WidgetsModule() override;
    QString name() const override { return QStringLiteral("widgets"); }
    QList<PartType> needs() const override;
    void build(AppModel &model) override;

private:
    std::unique_ptr<WidgetPublisher> publisher_;
};
