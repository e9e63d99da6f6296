/*
 * Spreads each reading over the latest value and the histories, signalling right after each write;
 * a directly connected slot may therefore see later histories still without their new point.
 */
#include "Ferrowick/features/vitals/VitalsStore.h"

VitalsStore::VitalsStore(QObject *parent) : QObject(parent) {}

void VitalsStore::ingest(const Core::VitalsSample &sample, const Core::MemoryStats &memoryStats)
{
    if (!(sample == latest_)) {
        latest_ = sample;
        emit latestChanged();
    }

    // A figure not yet measured is no point of the history.
    if (sample.cpu) {
        cpu_.append(*sample.cpu);
        emit cpuChanged();
    }

    if (sample.gpu) {
        gpu_.append(*sample.gpu);
        emit gpuChanged();
    }

    // A total of 0 is entered as 0 to avoid dividing by zero; 4 used of 16 gives 0.25.
    memory_.append(memoryStats.total == 0 ? 0.0 : double(memoryStats.used) / double(memoryStats.total));
    emit memoryChanged();

    netIn_.append(sample.netInPerSec);
    emit netInChanged();
    netOut_.append(sample.netOutPerSec);
    emit netOutChanged();
    diskRead_.append(sample.diskReadPerSec);
    emit diskReadChanged();
    diskWrite_.append(sample.diskWritePerSec);
    emit diskWriteChanged();
}
