#pragma once

#include "Platform/files/HeldFile.h"
#include "Platform/proc/MemInfo.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace Platform::MemInfo {

// `MemInfo::read` for a caller that reads pass after pass: meminfo, the
// memory pressure file and each zram device's mm_stat are held open and read
// again from their start (see HeldFile); the zram devices are listed again
// every `relistReads` reads. Save for a zram device the list has not caught
// up with yet, each reading is what `read` gives for the same tree. Nothing
// is opened before the first reading. Not thread-safe: one owner reads.
class Files {
public:
    static constexpr int relistReads = HeldFile::retryReads;

    Files(const QString &procRoot, const QString &sysRoot);

    Reading read();

    // The compr_data_size of every zram device, summed.
    quint64 zramCompressedBytes();

private:
    void listZram();

    const QString block_;
    HeldFile meminfo_;
    HeldFile pressure_;
    std::vector<HeldFile> zram_;
    int zramReads_ = 0;
    QByteArray meminfoText_;
    QByteArray buffer_;
};

} // namespace Platform::MemInfo
