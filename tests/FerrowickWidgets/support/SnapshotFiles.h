/*
 * Test data for code that reads widget snapshots: snapshotAt builds one with round figures, and
 * SharedFolder gives it a place on disk that vanishes with the object.
 */
#pragma once

#include "Core/Date.h"
#include "Core/WidgetSnapshot.h"
#include "Platform/files/PrivateFiles.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

constexpr quint64 GiB = 1024ull * 1024 * 1024;

// A snapshot of the given moment with round figures.
inline Core::WidgetSnapshot snapshotAt(Core::Date at, quint64 usedGiB = 8, qint64 pressure = 0)
{
    Core::WidgetSnapshot s;
    s.at = at;
    // By default 8 of 16 GiB are used, which is exactly 50%.
    s.memoryUsed = usedGiB * GiB;
    s.memoryTotal = 16 * GiB;
    s.pressure = pressure;
    s.diskFree = 100 * GiB;
    s.diskTotal = 500 * GiB;
    s.topApps = {{QStringLiteral("Builder"), 4 * GiB}};
    s.servers = {{8080, QStringLiteral("api"), true}};
    return s;
}

// A temporary shared folder, written the way the application writes it.
class SharedFolder {
public:
    // mkpath creates both levels, Ferrowick and group, so that write() finds its folder. The
    // snapshot file itself does not exist until then.
    SharedFolder() : path_(dir_.path() + QStringLiteral("/Ferrowick/group")) { QDir().mkpath(path_); }

    bool isValid() const { return dir_.isValid(); }
    QString root() const { return dir_.path(); }
    QString path() const { return path_; }
    QString file() const { return path_ + u'/' + Core::WidgetSnapshot::fileName; }

    bool write(const QByteArray &data) const { return Platform::PrivateFiles::writeAtomically(file(), data); }
    bool write(const Core::WidgetSnapshot &snapshot) const { return write(snapshot.encoded()); }

private:
    // Must stay declared before path_, which is computed from it during construction. Its
    // destructor removes the folder.
    QTemporaryDir dir_;
    QString path_;
};
