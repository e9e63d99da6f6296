#include "Platform/files/HeldFile.h"

#include "Platform/files/WholeFile.h"

#include <QFile>

#include <fcntl.h>

namespace Platform {

HeldFile::HeldFile(const QString &path, Shape shape) : path_(QFile::encodeName(path)), shape_(shape) {}

bool HeldFile::read(QByteArray &into)
{
    if (fd_ && readOpen(into))
        return true;
    // A held descriptor that fails is replaced at once; a path that did not
    // serve a read waits out its retry reads.
    if (!fd_ && readsUntilRetry_ > 0) {
        --readsUntilRetry_;
        into.truncate(0);
        return false;
    }
    fd_.reset(::open(path_.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (fd_ && readOpen(into))
        return true;
    // Missing, or there but unreadable (the sensor of a device switched
    // off): trying it on every pass would cost the open this type saves.
    fd_.reset();
    readsUntilRetry_ = retryReads - 1;
    into.truncate(0);
    return false;
}

bool HeldFile::readOpen(QByteArray &into) const
{
    return shape_ == Shape::record ? WholeFile::rereadRecord(fd_.get(), into) : WholeFile::readAgain(fd_.get(), into);
}

} // namespace Platform
