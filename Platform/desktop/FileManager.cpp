/*
 * Asks the desktop's file manager over D-Bus to show paths, and opens a folder URL through the
 * given Opener when the call fails. showItems() and showFolders() differ only in the method name
 * and the fallback folder; call() does the rest for both. The result reaches the Done callback
 * from the reply handler or from the opener, except that a list with no absolute path is answered
 * before call() returns.
 */
#include "Platform/desktop/FileManager.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFileInfo>

namespace Platform::FileManager {

namespace {

// A file manager started on demand may take a few seconds to answer.
constexpr int callTimeoutMs = 10000;

// Relative paths are dropped and the others keep their order, so the first one left decides the
// fallback folder.
QStringList absolutePaths(const QStringList &paths)
{
    QStringList out;
    for (const QString &path : paths) {
        if (QDir::isAbsolutePath(path))
            out << QDir::cleanPath(path);
    }
    return out;
}

void call(const QString &method, const QStringList &paths, const QUrl &fallback, const QDBusConnection &bus,
          Opener open, Done done)
{
    const QStringList uris = itemUris(paths);
    if (uris.isEmpty()) {
        if (done)
            done(Shown::nothingToShow);
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, method);
    message << uris << QString(); // no startup-notification id
    // Has no parent, so the handler below must delete it; deleteLater() is used because the
    // watcher is still emitting its signal at that point.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, callTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [fallback, open = std::move(open), done = std::move(done)](QDBusPendingCallWatcher *w) {
                         w->deleteLater();
                         if (!w->isError()) {
                             if (done)
                                 done(Shown::byFileManager);
                         } else if (open) {
                             // The inner callback holds its own copy of done, since the opener may
                             // answer after the watcher and the captures of this handler are gone.
                             open(fallback, [done](bool opened) {
                                 if (done)
                                     done(opened ? Shown::folderOpened : Shown::notOpened);
                             });
                         } else if (done) {
                             done(Shown::notOpened);
                         }
                     });
}

} // namespace

Opener defaultOpener() { return DesktopOpen::system(); }

QUrl fallbackUrl(const QStringList &paths)
{
    const QStringList clean = absolutePaths(paths);
    if (clean.isEmpty())
        return {};
    // Cleaning has removed any trailing slash, which matters here: "/home/u/docs/" gives
    // "/home/u", not the docs folder itself.
    return QUrl::fromLocalFile(QFileInfo(clean.first()).path());
}

QStringList itemUris(const QStringList &paths)
{
    QStringList uris;
    for (const QString &path : absolutePaths(paths))
        uris << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    return uris;
}

void showItems(const QStringList &paths, const QDBusConnection &bus, Opener open, Done done)
{
    call(QStringLiteral("ShowItems"), paths, fallbackUrl(paths), bus, std::move(open), std::move(done));
}

void showFolders(const QStringList &paths, const QDBusConnection &bus, Opener open, Done done)
{
    const QStringList clean = absolutePaths(paths);
    // Falls back to the first folder itself, where showItems() would open its parent.
    const QUrl folder = clean.isEmpty() ? QUrl() : QUrl::fromLocalFile(clean.first());
    call(QStringLiteral("ShowFolders"), paths, folder, bus, std::move(open), std::move(done));
}

} // namespace Platform::FileManager
