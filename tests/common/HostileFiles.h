#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

// The files a reader must survive when they are planted where it reads: a
// huge one, a link to a device that never ends, and a FIFO that blocks an
// ordinary open. Each creates the missing folders above `path`.
namespace HostileFiles {

inline void text(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

inline void zeroLink(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(path).constData()), 0);
}

inline void fifo(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
}

// `line` repeated until the text holds at least `bytes` bytes.
inline QByteArray repeated(const QByteArray &line, qsizetype bytes)
{
    QByteArray out;
    out.reserve(bytes + line.size());
    while (out.size() < bytes)
        out += line;
    return out;
}

} // namespace HostileFiles
