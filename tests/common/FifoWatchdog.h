#pragma once

#include <QFile>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

// Runs `body`, which reads a FIFO planted at `fifo`. A reader that opens or
// reads the FIFO blocking would hang the suite for ever; instead, once the
// body has run for a long while, a watchdog thread opens the FIFO for writing
// and closes it again, which releases a blocked reader with an end of file,
// and keeps doing so until the body returns. True when the body returned
// without that rescue. A body that does not block returns at once, so no
// passing test waits on the watchdog.
template <typename Body>
bool finishesWithoutRescue(const QString &fifo, Body body)
{
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool rescued = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        auto patience = std::chrono::seconds(10);
        while (!finished.wait_for(lock, patience, [&] { return done; })) {
            rescued = true;
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
            patience = std::chrono::seconds(1);
        }
    });
    body();
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_one();
    watchdog.join();
    return !rescued;
}
