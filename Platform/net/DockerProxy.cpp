/*
 * Turns the command line of a running forwarder into the port it publishes. read() fetches the raw
 * argument area of one process, ProcTable splits it, and parseArguments() gathers the flags into a
 * table before judging any of them, so their order does not matter.
 */
#include "Platform/net/DockerProxy.h"

#include "Core/Text.h"
#include "Platform/proc/ProcTable.h"

#include <QFile>
#include <QHash>

namespace Platform::DockerProxy {

namespace {
constexpr qint64 cmdlineCap = 64 * 1024;
} // namespace

std::optional<Published> parseArguments(const QStringList &arguments)
{
    QHash<QString, QString> flags;
    // Index 0 is the program's own name. A flag given twice keeps its last value, as insert()
    // replaces.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        QString arg = arguments[i];
        if (!arg.startsWith(u'-'))
            continue;
        arg.remove(0, arg.startsWith(QLatin1String("--")) ? 2 : 1);
        const qsizetype eq = arg.indexOf(u'=');
        if (eq >= 0) {
            flags.insert(arg.left(eq), arg.mid(eq + 1));
        } else if (i + 1 < arguments.size()) {
            // The value is not skipped: in "-host-port 8080" the next turn meets "8080", finds no
            // dash and passes over it.
            flags.insert(arg, arguments[i + 1]);
        }
    }
    const auto port = Core::Text::parseUInt16Digits(flags.value(QStringLiteral("host-port")));
    if (!port || *port == 0)
        return std::nullopt;
    auto containerPort = Core::Text::parseUInt16Digits(flags.value(QStringLiteral("container-port")));
    // An absent value does not equal 0, so this clears only a parsed 0, and the rest of the result
    // stands.
    if (containerPort == 0)
        containerPort.reset();
    return Published{flags.value(QStringLiteral("proto"), QStringLiteral("tcp")),
                     flags.value(QStringLiteral("host-ip")), *port, containerPort};
}

std::optional<Published> read(const QString &procRoot, qint32 pid)
{
    QFile file(procRoot + u'/' + QString::number(pid) + QStringLiteral("/cmdline"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    const QByteArray area = file.read(cmdlineCap);
    return parseArguments(ProcTable::parseArguments(area).toList());
}

} // namespace Platform::DockerProxy
