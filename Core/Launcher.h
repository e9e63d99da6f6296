#pragma once

#include <QHash>
#include <QSet>
#include <QString>

// Names the terminal, editor or coding assistant that started a process, from
// the few environment variables they leave behind.
namespace Core::Launcher {

// The only environment variables the process probe keeps.
const QSet<QString> &keys();

// The launcher's name; "Terminal session (closed)" when nothing names one.
QString describe(const QHash<QString, QString> &environment);

} // namespace Core::Launcher
