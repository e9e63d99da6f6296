#include "Platform/desktop/ApplicationFolders.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>

namespace Platform {

namespace {

// The folder itself and every folder below it, links not followed; its
// nearest existing parent while it is missing.
QStringList foldersOf(const QString &appsDir)
{
    QString nearest = appsDir;
    while (!QFileInfo(nearest).isDir() && nearest != u"/" && !nearest.isEmpty())
        nearest = QFileInfo(nearest).path();
    QStringList out{nearest};
    if (nearest != appsDir)
        return out;
    QDirIterator it(appsDir, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

QStringList entriesBelow(const QString &appsDir)
{
    QStringList out;
    QDirIterator it(appsDir, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

} // namespace

ApplicationFolders::ApplicationFolders(const QStringList &dataDirsInPriorityOrder, QObject *parent) : QObject(parent)
{
    for (const QString &dataDir : dataDirsInPriorityOrder)
        appsDirs_ << QDir::cleanPath(dataDir + QStringLiteral("/applications"));
    // An installer writes a file, then renames it, then refreshes caches: one
    // read after all of it is enough.
    settle_.setSingleShot(true);
    settle_.setInterval(200);
    connect(&settle_, &QTimer::timeout, this, &ApplicationFolders::changed);
    auto follow = [this] {
        arm(); // folders may have appeared or gone, entries been replaced
        settle_.start();
    };
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, follow);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, follow);
    arm();
}

QStringList ApplicationFolders::watched() const { return watcher_.directories() + watcher_.files(); }

void ApplicationFolders::arm()
{
    QSet<QString> wanted;
    for (const QString &appsDir : std::as_const(appsDirs_))
        for (const QString &folder : foldersOf(appsDir))
            wanted.insert(folder);
    if (!appsDirs_.isEmpty())
        for (const QString &entry : entriesBelow(appsDirs_.first()))
            wanted.insert(entry);
    QStringList gone;
    for (const QString &path : watched())
        if (!wanted.remove(path))
            gone << path;
    if (!gone.isEmpty())
        watcher_.removePaths(gone);
    if (!wanted.isEmpty())
        watcher_.addPaths(QStringList(wanted.cbegin(), wanted.cend()));
}

} // namespace Platform
