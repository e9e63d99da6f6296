#pragma once

#include "Core/FileAccess.h"
#include "Core/Project.h"

#include <QList>
#include <QSet>
#include <QString>

// Finds runnable projects on disk: package.json files with a development
// script, run.sh scripts and the configurations of .claude/launch.json.
namespace Core::ProjectDetector {

// Folder names the walk never enters (exact, case-sensitive).
const QSet<QString> &skipped();

// Every project under `root`, in walk order, without repeated ids. Folders at
// depths 0 to `maxDepth` below `root` are examined; hidden folders, the
// `skipped` ones and symbolic links to folders are never entered. Never fails:
// what cannot be read contributes nothing. Environment files beside a
// package.json are read only to guess the port and are not kept.
QList<Project> scan(const QString &root, int maxDepth, const FileAccess &fm);

// The text as one word of a POSIX shell command line: unchanged when it is
// plainly safe, else single-quoted.
QString shellQuote(const QString &text);

} // namespace Core::ProjectDetector
