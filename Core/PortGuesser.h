#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <optional>

// Guesses the TCP port a development server command will listen on.
namespace Core::PortGuesser {

// `envFiles` and `configFiles` are file contents, not paths. The texts are
// only scanned for the guess; nothing of them is kept, logged or returned
// beyond the port. Pure and callable from any thread.
std::optional<quint16> guess(const QString &command, const QStringList &envFiles, const QStringList &configFiles);

} // namespace Core::PortGuesser
