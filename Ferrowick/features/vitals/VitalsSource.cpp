/*
 * Puts one blocking probe reading into the pass's work, so the calling thread waits for the
 * sample.
 */
#include "Ferrowick/features/vitals/VitalsSource.h"

#include "Core/VitalsSample.h"

VitalsSource::VitalsSource(std::unique_ptr<VitalsProbe> probe) : probe_(std::move(probe)) {}

VitalsSource::~VitalsSource() = default;

QList<PartType> VitalsSource::produces() const { return partTypes<Core::VitalsSample>(); }

void VitalsSource::read(PassWork &work) { work.put(probe_->read()); }
