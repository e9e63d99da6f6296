#include "Ferrowick/features/localhost/ShareEligibility.h"

#include "Core/HealthClassifier.h"
#include "Core/KnownService.h"

namespace ShareEligibility {

namespace {

using RelayError = LANRelay::RelayError;

RelayError debugger(const QString &name) { return RelayError{RelayError::Kind::adminEndpoint, name}; }
RelayError database(const QString &name) { return RelayError{RelayError::Kind::knownService, name}; }

bool hasValue(const QHash<QString, QString> &switches, const QString &name, QLatin1String part)
{
    return switches.value(name).contains(part, Qt::CaseInsensitive);
}

// A runtime told through its environment to open a debugger.
std::optional<RelayError> switchedOn(const QHash<QString, QString> &switches)
{
    if (hasValue(switches, QStringLiteral("NODE_OPTIONS"), QLatin1String("--inspect")))
        return debugger(QStringLiteral("The Node.js inspector"));
    for (const char *name : {"JAVA_TOOL_OPTIONS", "JDK_JAVA_OPTIONS", "_JAVA_OPTIONS"}) {
        if (hasValue(switches, QLatin1String(name), QLatin1String("jdwp")))
            return debugger(QStringLiteral("The Java debugger"));
    }
    const QString rubyOpen = switches.value(QStringLiteral("RUBY_DEBUG_OPEN")).trimmed();
    if ((!rubyOpen.isEmpty() && rubyOpen != u"false" && rubyOpen != u"0") ||
        hasValue(switches, QStringLiteral("RUBYOPT"), QLatin1String("debug/open")))
        return debugger(QStringLiteral("The Ruby debugger"));
    return std::nullopt;
}

// A debugger's HTTP endpoint describes itself at /json/version with the
// protocol it speaks; a web app has no reason to.
std::optional<RelayError> versionRecord(const QByteArray &answer)
{
    if (!answer.startsWith("HTTP/"))
        return std::nullopt;
    if (!answer.contains("\"Protocol-Version\"") && !answer.contains("\"webSocketDebuggerUrl\""))
        return std::nullopt;
    if (answer.contains("\"node.js/"))
        return debugger(QStringLiteral("The Node.js inspector"));
    return debugger(QStringLiteral("The remote debugger"));
}

// Everything but the version answer, the most telling reason first: a
// database or a debugger is named as one even though it is no web server.
std::optional<RelayError> beforeVersion(const Listener &listener)
{
    if (auto refused = LANRelay::refusal(listener.port))
        return refused;
    // A published database keeps its own port inside the container, and its
    // image says what it is, whatever port the host forwards.
    if (listener.containerPort) {
        if (const auto name = Core::KnownService::name(*listener.containerPort))
            return database(*name);
    }
    if (listener.container && listener.container->isDatabase())
        return database(listener.container->shortImage());
    if (listener.process) {
        if (auto refused = LANRelay::refusal(*listener.process))
            return refused;
    }
    if (auto refused = switchedOn(listener.switches))
        return refused;
    if (!Core::HealthClassifier::answeredHTTP(listener.health))
        return RelayError{RelayError::Kind::notWebServer, {}};
    return std::nullopt;
}

} // namespace

const QSet<QString> &switchNames()
{
    static const QSet<QString> names{
        QStringLiteral("NODE_OPTIONS"),  QStringLiteral("JAVA_TOOL_OPTIONS"), QStringLiteral("JDK_JAVA_OPTIONS"),
        QStringLiteral("_JAVA_OPTIONS"), QStringLiteral("RUBY_DEBUG_OPEN"),   QStringLiteral("RUBYOPT"),
    };
    return names;
}

QByteArray versionRequest()
{
    return QByteArrayLiteral("GET /json/version HTTP/1.0\r\n"
                             "Host: localhost\r\n"
                             "User-Agent: Ferrowick\r\n"
                             "Connection: close\r\n"
                             "\r\n");
}

std::optional<LANRelay::RelayError> refusal(const Listener &listener)
{
    if (auto refused = beforeVersion(listener))
        return refused;
    if (listener.versionAnswer)
        return versionRecord(*listener.versionAnswer);
    return std::nullopt;
}

} // namespace ShareEligibility
