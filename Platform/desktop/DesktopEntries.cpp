/*
 * Walks the applications folders in the caller's priority order and builds one File per
 * desktop-file id. read() lists a folder through desktopFilesBelow(), turns a path into an id with
 * idOf(), and parses only the kept keys. A set of seen ids and a byte budget are shared across all
 * the folders of one scan. The accessors of File then look values up in the parsed keys, without
 * touching the disk again.
 */
#include "Platform/desktop/DesktopEntries.h"

#include "Platform/files/WholeFile.h"

#include <QDirIterator>
#include <QSet>

#include <algorithm>

namespace Platform::DesktopEntries {

namespace {

const QString &entryGroup()
{
    static const QString group = QStringLiteral("Desktop Entry");
    return group;
}

QStringList desktopFilesBelow(const QString &appsDir)
{
    QDirIterator it(appsDir, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files << it.next();
    // QDirIterator promises no order. Sorting makes the result repeatable, and also which file
    // wins when two share an id: "a-b.desktop" sorts before "a/b.desktop", and both become "a-b".
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace

const QStringList &keptKeys()
{
    static const QStringList keys{QStringLiteral("Type"),      QStringLiteral("Name"),
                                  QStringLiteral("Icon"),      QStringLiteral("Exec"),
                                  QStringLiteral("TryExec"),   QStringLiteral("Hidden"),
                                  QStringLiteral("NoDisplay"), QStringLiteral("X-AppImage-Version")};
    return keys;
}

QString File::value(const QString &key) const { return keys.value(entryGroup(), key); }

QString File::text(const QString &key) const { return KeyFile::unescaped(value(key)); }

bool File::shownApplication() const
{
    return value(QStringLiteral("Type")) == u"Application" && value(QStringLiteral("Hidden")) != u"true" &&
           value(QStringLiteral("NoDisplay")) != u"true";
}

QString idOf(const QString &appsDir, const QString &file)
{
    QString rel = file.mid(appsDir.size() + 1);
    // sizeof counts the terminating null, so this removes 8 characters: "kde/foo.desktop" becomes
    // "kde/foo", then "kde-foo".
    rel.chop(int(sizeof(".desktop") - 1));
    return rel.replace(u'/', u'-');
}

QList<File> read(const QStringList &dataDirsInPriorityOrder)
{
    QList<File> out;
    QSet<QString> seen;
    const KeyFile::Selection keep{entryGroup(), keptKeys()};
    qsizetype budget = maxScanBytes;
    for (const QString &dataDir : dataDirsInPriorityOrder) {
        const QString appsDir = dataDir + QStringLiteral("/applications");
        for (const QString &path : desktopFilesBelow(appsDir)) {
            // Checked before a read, so the last file may overshoot the budget by up to
            // maxEntryBytes.
            if (budget <= 0)
                return out;
            const QString id = idOf(appsDir, path);
            if (id.isEmpty() || seen.contains(id))
                continue;
            // Claimed before the file is read, so an unreadable or groupless file still shadows
            // later ones.
            seen.insert(id);
            // A regular file only: nothing in a data folder may hold the scan.
            const auto bytes = WholeFile::readRegular(path, maxEntryBytes, WholeFile::Overlong::refuse);
            if (!bytes)
                continue;
            budget -= bytes->size();
            File file{id, path, dataDir, KeyFile::parse(*bytes, keep)};
            if (file.keys.hasGroup(entryGroup()))
                out << std::move(file);
        }
    }
    return out;
}

} // namespace Platform::DesktopEntries
