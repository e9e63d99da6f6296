#pragma once

#include "Core/ProcessSample.h"

#include <QSet>
#include <QString>
#include <QStringList>

// Recognises developer tools (interpreters, compilers, build tools,
// development and database servers) by their executable name.
namespace Core::Toolchain {

// Exact, lower-case executable names that count as developer tools.
const QSet<QString> &names();

// True when the executable, or else the first argument, names a tool.
bool matches(const QString &path, const ArgumentArea &arguments);

// A short display name for a tool process ("Node", "Postgres", …); the
// process name for anything else.
QString label(const ProcessSample &sample);

} // namespace Core::Toolchain
