/*
 * Turns the store's containers into command palette entries. The list is a snapshot: each command
 * carries its own copy of the container, and a container that changes state later needs a new call
 * to get the right verbs.
 */
#include "Ferrowick/features/docker/ui/DockerCommands.h"

#include "Ferrowick/features/docker/DockerStore.h"

#include <QPointer>

QList<PaletteCommand> dockerPaletteCommands(DockerStore &store)
{
    // A command can outlive the store, so it holds a guarded pointer, checks it when run and does
    // nothing once the store is gone.
    QPointer<DockerStore> s(&store);
    const QString group = QStringLiteral("Docker");
    const auto act = [s](const QString &verb, const Core::Container &c) {
        // The verb and the container are captured by value, because the loop's reference is no
        // longer valid when the command runs.
        return [s, verb, c] {
            if (s)
                s->act(verb, c);
        };
    };
    QList<PaletteCommand> out;
    for (const Core::Container &c : store.containers()) {
        if (!c.isRunning()) {
            // The verb in front of the container id keeps a running container's two commands
            // distinct: "dstop." and "drestart." share the same id.
            out << PaletteCommand{QStringLiteral("dstart.") + c.id,
                                  QStringLiteral("Start Container ") + c.name,
                                  c.shortImage(),
                                  QStringLiteral("shippingbox"),
                                  group,
                                  false,
                                  act(QStringLiteral("start"), c)};
            continue;
        }
        out << PaletteCommand{QStringLiteral("dstop.") + c.id,
                              QStringLiteral("Stop Container ") + c.name,
                              c.shortImage(),
                              QStringLiteral("shippingbox"),
                              group,
                              false,
                              act(QStringLiteral("stop"), c)};
        out << PaletteCommand{QStringLiteral("drestart.") + c.id,
                              QStringLiteral("Restart Container ") + c.name,
                              c.shortImage(),
                              QStringLiteral("arrow.clockwise"),
                              group,
                              false,
                              act(QStringLiteral("restart"), c)};
    }
    return out;
}
