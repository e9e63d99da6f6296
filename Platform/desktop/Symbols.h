#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace Platform::Symbols {

// The bundled SVG (a Qt resource path) that stands in for a system symbol
// name; nothing for a name the table does not know.
std::optional<QString> resourcePath(const QString &symbolName);
// Every symbol name the table maps, in table order.
QStringList knownNames();
// The application's own icon.
QString applicationIconPath();

} // namespace Platform::Symbols
