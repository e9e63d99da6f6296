#pragma once

#include "Platform/files/Paths.h"

#include <QByteArray>
#include <QMap>
#include <QString>

// The user's own folders (desktop, documents, downloads, …) as the
// xdg-user-dirs configuration names them, possibly translated or moved.
namespace Platform::UserDirs {

// Reads the text of a `user-dirs.dirs` file: lines `XDG_<NAME>_DIR="<value>"`
// where the value is "$HOME/…" or an absolute path, with a backslash quoting
// the next character. Comments, malformed lines and relative values are
// skipped; a later line for the same name wins. The result maps NAME (e.g.
// "DESKTOP") to an absolute path; "$HOME" alone maps to `home` itself.
QMap<QString, QString> parse(const QByteArray &text, const QString &home);

// The folders of $XDG_CONFIG_HOME/user-dirs.dirs; empty when it is missing.
QMap<QString, QString> read(const Paths &paths);

} // namespace Platform::UserDirs
