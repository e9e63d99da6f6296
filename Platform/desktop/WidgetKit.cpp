#include "Platform/desktop/WidgetKit.h"

#include "Core/WidgetSnapshot.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>
#include <QVariantMap>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform::WidgetKit {

bool reloadAllTimelines()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    return bus.send(QDBusMessage::createSignal(objectPath(), interfaceName(), reloadSignalName()));
}

QSize displaySize(WidgetFamily family)
{
    switch (family) {
    case WidgetFamily::systemSmall: return {170, 170};
    case WidgetFamily::systemMedium: return {364, 170};
    }
    return {170, 170};
}

std::optional<Core::Date> reloadDate(const TimelineReloadPolicy &policy, std::optional<Core::Date> lastEntryDate,
                                     Core::Date fallback)
{
    switch (policy.kind) {
    case TimelineReloadPolicy::Kind::after: return policy.date;
    case TimelineReloadPolicy::Kind::atEnd: return lastEntryDate.value_or(fallback);
    case TimelineReloadPolicy::Kind::never: return std::nullopt;
    }
    return std::nullopt;
}

int millisecondsUntil(Core::Date when, Core::Date now)
{
    const double ms = std::ceil(when.timeIntervalSince(now) * 1000);
    if (!(ms > 0)) // also NaN
        return 0;
    return ms >= double(INT_MAX) ? INT_MAX : int(ms);
}

std::optional<QString> containerURL(const QString &appGroup, const Paths &paths)
{
    if (appGroup != Core::WidgetSnapshot::appGroup || !QDir::isAbsolutePath(paths.dataHome))
        return std::nullopt;
    return paths.groupContainer();
}

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// At most `maxBytes` from `fd`; nothing when more arrive (a file that grows
// while it is read) or the read fails.
std::optional<QByteArray> readBounded(int fd, qint64 expected, qint64 maxBytes)
{
    QByteArray data;
    data.resize(qsizetype(std::min(expected, maxBytes) + 1));
    qsizetype filled = 0;
    for (;;) {
        if (filled == data.size()) {
            if (filled > maxBytes)
                return std::nullopt;
            data.resize(qsizetype(std::min<qint64>(maxBytes + 1, qint64(data.size()) * 2)));
        }
        const ssize_t n = ::read(fd, data.data() + filled, size_t(data.size() - filled));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        filled += n;
    }
    if (filled > maxBytes)
        return std::nullopt;
    data.resize(filled);
    return data;
}

} // namespace

std::optional<QByteArray> readContainerFile(const QString &container, const QString &fileName, qint64 maxBytes)
{
    if (!QDir::isAbsolutePath(container) || fileName.isEmpty() || fileName.contains(u'/') || fileName == u"." ||
        fileName == u".." || maxBytes < 0)
        return std::nullopt;
    // Neither the folder nor the file may be a link: whatever one points at
    // lies outside the shared folder.
    const Descriptor folder(::open(QFile::encodeName(QDir::cleanPath(container)).constData(),
                                   O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0)
        return std::nullopt;
    // Non-blocking, so a FIFO planted in its place cannot hang the open.
    const Descriptor file(::openat(folder.get(), QFile::encodeName(fileName).constData(),
                                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes)
        return std::nullopt;
    return readBounded(file.get(), st.st_size, maxBytes);
}

ReloadListener::ReloadListener(const QDBusConnection &bus, QObject *parent) : QObject(parent), bus_(bus)
{
    // Any sender: the signal only makes us read our own file again.
    listening_ = bus_.isConnected() && bus_.connect(QString(), objectPath(), interfaceName(), reloadSignalName(), this,
                                                    SLOT(onReloadSignal()));
}

ReloadListener::~ReloadListener()
{
    if (listening_)
        bus_.disconnect(QString(), objectPath(), interfaceName(), reloadSignalName(), this, SLOT(onReloadSignal()));
}

void ReloadListener::onReloadSignal() { emit reloadRequested(); }

ContainerWatcher::ContainerWatcher(const QString &container, QObject *parent)
    : QObject(parent), container_(QDir::cleanPath(container))
{
    // The writer's temporary file and its rename arrive as separate events
    // a moment apart; one read after both is enough.
    settle_.setSingleShot(true);
    settle_.setInterval(100);
    connect(&settle_, &QTimer::timeout, this, &ContainerWatcher::changed);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
        arm(); // the folder may have appeared, or gone
        settle_.start();
    });
    arm();
}

QString ContainerWatcher::watchedFolder() const
{
    const QStringList folders = watcher_.directories();
    return folders.isEmpty() ? QString() : folders.first();
}

void ContainerWatcher::arm()
{
    // A deeper folder can appear between finding the nearest one and
    // watching it, and its creation is then never reported: look again after
    // each switch until the watched folder is the nearest one.
    for (int depth = 0; depth < 64; ++depth) {
        QString folder = container_;
        while (!QFileInfo(folder).isDir() && folder != u"/" && !folder.isEmpty())
            folder = QFileInfo(folder).path();
        if (watchedFolder() == folder)
            return;
        if (!watcher_.directories().isEmpty())
            watcher_.removePaths(watcher_.directories());
        if (!folder.isEmpty())
            watcher_.addPath(folder);
    }
}

LinkOpener::LinkOpener(const QDBusConnection &bus, const QString &serviceName, const QString &objectPath,
                       const QString &program, QObject *parent)
    : QObject(parent), bus_(bus), serviceName_(serviceName), objectPath_(objectPath), program_(program)
{
}

void LinkOpener::open(const QString &url)
{
    if (!bus_.isConnected()) {
        openWithoutApplication(url);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        serviceName_, objectPath_, QStringLiteral("org.freedesktop.Application"), QStringLiteral("Open"));
    call << QStringList{url} << QVariantMap();
    // The bus starts the application from its activation file when it is
    // installed and not running; that can take a while.
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 30000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, url](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        if (w->isError())
            openWithoutApplication(url);
        else
            emit opened(url, Route::application);
    });
}

void LinkOpener::openWithoutApplication(const QString &url)
{
    const QFileInfo program(program_);
    if (!program_.isEmpty() && program.isFile() && program.isExecutable()) {
        // The link is one argument; no shell sees it.
        if (QProcess::startDetached(program.absoluteFilePath(), {url})) {
            emit opened(url, Route::program);
            return;
        }
    }
    emit opened(url, QDesktopServices::openUrl(QUrl(url)) ? Route::desktop : Route::failed);
}

} // namespace Platform::WidgetKit
