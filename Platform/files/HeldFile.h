#pragma once

#include "Platform/base/UniqueFd.h"

#include <QByteArray>
#include <QString>

namespace Platform {

// A procfs or sysfs file kept open between passes and read again from its
// start each time, which spares the open, the path walk and the close. The
// file is opened on its first read. A held descriptor whose read fails (its
// device was unplugged) is closed and the path opened once more on the spot.
// A path that cannot be opened, or opened but not read, is tried again only
// every `retryReads` reads, not on each.
class HeldFile {
public:
    static constexpr int retryReads = 30;

    // How the kernel serves the file (see WholeFile::rereadRecord).
    enum class Shape {
        record,  // one record handed whole to one read: meminfo, stat, a sysfs attribute
        records, // several records, possibly in pieces: diskstats, net/dev
    };

    HeldFile() = default;
    HeldFile(const QString &path, Shape shape);

    // The whole file into `into`, reusing its storage; false when it cannot
    // be opened or read.
    bool read(QByteArray &into);

    const QByteArray &path() const { return path_; }

private:
    bool readOpen(QByteArray &into) const;

    QByteArray path_; // encoded once
    Shape shape_ = Shape::record;
    UniqueFd fd_;
    int readsUntilRetry_ = 0;
};

} // namespace Platform
