/*
 * Turns the user's folder configuration into a map from name to absolute path. read() fetches a
 * bounded piece of the file and hands it to parse(), which passes each line to parseLine() and
 * keeps what that accepts, so a malformed line costs only itself.
 */
#include "Platform/files/UserDirs.h"

#include "Platform/files/WholeFile.h"

#include <QDir>
#include <QFile>

#include <optional>
#include <utility>

namespace Platform::UserDirs {

namespace {

// A longer file is cut here; a line cut inside its value lacks the closing quote and is dropped.
constexpr qsizetype kMaxFileSize = 64 * 1024;

// One `XDG_<NAME>_DIR="value"` line, or nothing.
std::optional<std::pair<QString, QString>> parseLine(const QByteArray &rawLine, const QString &home)
{
    const QByteArray line = rawLine.trimmed();
    if (!line.startsWith("XDG_"))
        return std::nullopt;
    const qsizetype equals = line.indexOf('=');
    if (equals < 0)
        return std::nullopt;
    const QByteArray key = line.left(equals).trimmed();
    // The prefix and suffix take four characters each, so a longer key has a name between them:
    // XDG_DESKTOP_DIR has 15 and yields the 7 of DESKTOP. The size test also rejects XDG_DIR,
    // where the two overlap.
    if (!key.endsWith("_DIR") || key.size() <= 8)
        return std::nullopt;
    const QByteArray name = key.mid(4, key.size() - 8);

    QByteArray value = line.mid(equals + 1).trimmed();
    if (!value.startsWith('"'))
        return std::nullopt;
    value = value.mid(1);

    bool underHome = false;
    // Matched before backslashes are resolved, so an escaped dollar sign is not taken for the home
    // folder.
    if (value.startsWith("$HOME")) {
        value = value.mid(5);
        if (value.startsWith('/'))
            value = value.mid(1);
        else if (!value.startsWith('"'))
            return std::nullopt; // "$HOMEX" is not the home folder
        underHome = true;
    } else if (!value.startsWith('/')) {
        return std::nullopt;
    }

    QByteArray path;
    bool closed = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value.at(i);
        if (c == '"') {
            closed = true;
            break;
        }
        // An escaped quote is added to the path instead of ending it. Whatever follows the real
        // closing quote is ignored.
        if (c == '\\' && i + 1 < value.size())
            path.append(value.at(++i));
        else
            path.append(c);
    }
    if (!closed)
        return std::nullopt;
    const QString decoded = QFile::decodeName(path);
    if (underHome && !QDir::isAbsolutePath(home))
        return std::nullopt;
    // With home /home/u, "$HOME/Desktop" gives /home/u/Desktop, while "$HOME" and "$HOME/" both
    // leave an empty rest and give /home/u.
    const QString full = !underHome ? decoded : (decoded.isEmpty() ? home : home + u'/' + decoded);
    return std::pair(QString::fromLatin1(name), QDir::cleanPath(full));
}

} // namespace

QMap<QString, QString> parse(const QByteArray &text, const QString &home)
{
    QMap<QString, QString> folders;
    for (const QByteArray &line : text.split('\n')) {
        if (auto entry = parseLine(line, home))
            folders.insert(entry->first, entry->second);
    }
    return folders;
}

QMap<QString, QString> read(const Paths &paths)
{
    if (paths.configHome.isEmpty())
        return {};
    // Kept in a dotfiles folder it may be a link; the reader follows it but
    // reads only a regular file, never a FIFO or a device.
    const auto text = WholeFile::readRegular(paths.configHome + QStringLiteral("/user-dirs.dirs"), kMaxFileSize,
                                             WholeFile::Overlong::cut);
    return text ? parse(*text, paths.home) : QMap<QString, QString>();
}

} // namespace Platform::UserDirs
