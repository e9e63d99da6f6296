#pragma once

#include "Ferrowick/features/vitals/VitalsProbe.h"
#include "Ferrowick/model/PassSource.h"

#include <memory>

// The vitals feature's part of a pass: one reading of the machine's vital
// signs (Core::VitalsSample) on every pass.
class VitalsSource final : public PassSource {
public:
    explicit VitalsSource(std::unique_ptr<VitalsProbe> probe);
    ~VitalsSource() override;

    QString name() const override { return QStringLiteral("vitals"); }
    QList<PartType> produces() const override;
    void read(PassWork &work) override;

private:
    std::unique_ptr<VitalsProbe> probe_;
};
