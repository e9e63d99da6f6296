#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTest>

#include <optional>

// Desktop entries for launch tests, and a program that records how it was
// started: it writes its working folder and then each argument, one a line,
// to a file, and ends.
namespace TestLaunchers {

inline bool writeText(const QString &path, const QByteArray &text, QFile::Permissions extra = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
        return false;
    f.close();
    return !extra || f.setPermissions(f.permissions() | extra);
}

// The recorder writes a part file and renames it, so a reader sees all or nothing.
inline bool writeRecorder(const QString &program, const QString &output)
{
    QDir().mkpath(QFileInfo(output).path());
    const QByteArray script = "#!/bin/sh\n"
                              "out='" +
                              QFile::encodeName(output) +
                              "'\n"
                              "{ pwd -P; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$out.part\" && "
                              "mv \"$out.part\" \"$out\"\n";
    return writeText(program, script, QFile::ExeOwner);
}

// `<dataHome>/applications/<id>.desktop` holding an application entry with
// the given lines.
inline bool writeEntry(const QString &dataHome, const QString &id, const QByteArray &lines)
{
    return writeText(dataHome + "/applications/" + id + ".desktop", "[Desktop Entry]\nType=Application\n" + lines);
}

// Waits for the recorder's file: the working folder, then the arguments.
inline std::optional<QStringList> recorded(const QString &output)
{
    if (!QTest::qWaitFor([&] { return QFileInfo::exists(output); }, 20000))
        return std::nullopt;
    QFile f(output);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace TestLaunchers
