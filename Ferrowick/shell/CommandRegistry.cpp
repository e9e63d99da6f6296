#include "Ferrowick/shell/CommandRegistry.h"

#include "Core/ByteCount.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/features/docker/DockerStore.h"
#include "Ferrowick/features/localhost/LocalhostStore.h"
#include "Ferrowick/services/ProcessControl.h"
#include "Ferrowick/features/projects/ProjectsStore.h"

#include <QPointer>

namespace CommandRegistry {

namespace {

constexpr int kHeavyGroupsExamined = 30;
constexpr quint64 kHeavyFootprint = 52428800; // 50 MiB

std::function<void()> &showSettingsAction()
{
    static std::function<void()> action;
    return action;
}

// Each builder appends the commands of one kind; the list is their
// concatenation in this order. A store that arrives later adds one entry.
using Builder = void (*)(AppModel &, QList<PaletteCommand> &);

void pages(AppModel &model, QList<PaletteCommand> &out)
{
    QPointer<AppModel> m(&model);
    for (Section s : Sections::allCases()) {
        out << PaletteCommand{QStringLiteral("go.") + Sections::rawValue(s),
                              QStringLiteral("Go to ") + Sections::title(s),
                              QStringLiteral("\u2318") + Sections::shortcut(s),
                              Sections::symbol(s),
                              QStringLiteral("Navigate"),
                              false,
                              [m, s] {
                                  if (m)
                                      m->setSelection(s);
                              }};
    }
}

void heavyApps(AppModel &model, QList<PaletteCommand> &out)
{
    const auto &groups = model.snapshot().groups;
    for (qsizetype i = 0; i < groups.size() && i < kHeavyGroupsExamined; ++i) {
        const Core::AppGroup g = groups[i];
        if (g.footprint <= kHeavyFootprint)
            continue;
        const QString size = Core::ByteCount::memory(g.footprint);
        out << PaletteCommand{QStringLiteral("quit.") + g.key, QStringLiteral("Quit ") + g.name, size,
                              QStringLiteral("xmark.circle"), QStringLiteral("Apps"), false,
                              [g] { ProcessControl::quit(g, false); }};
        out << PaletteCommand{QStringLiteral("force.") + g.key, QStringLiteral("Force Quit ") + g.name, size,
                              QStringLiteral("bolt.circle"), QStringLiteral("Apps"), true,
                              [g] { ProcessControl::quit(g, true); }};
    }
}

void orphans(AppModel &model, QList<PaletteCommand> &out)
{
    const auto &list = model.snapshot().orphans;
    if (list.isEmpty())
        return;
    QStringList names;
    QList<ProcessControl::Target> targets;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i < 3)
            names << list[i].process.name;
        // The snapshot's start times keep a recycled pid safe.
        targets << ProcessControl::Target{list[i].process.pid, list[i].process.startTime};
    }
    const QString noun = list.size() == 1 ? QStringLiteral("Orphan Process") : QStringLiteral("Orphan Processes");
    out << PaletteCommand{QStringLiteral("orphans"),
                          QStringLiteral("Quit %1 ").arg(list.size()) + noun,
                          names.join(QStringLiteral(", ")),
                          QStringLiteral("person.fill.questionmark"),
                          QStringLiteral("Apps"),
                          false,
                          [targets] { ProcessControl::killTree(targets, false); }};
}

void servers(AppModel &model, QList<PaletteCommand> &out)
{
    const auto rows =
        model.localhost().rows(model.snapshot(), model.projects().pidTrees(), model.docker().hostPortMap());
    for (const PortRow &row : rows)
        out << serverCommands(model, row);
}

void settings(AppModel &, QList<PaletteCommand> &out)
{
    out << PaletteCommand{QStringLiteral("settings"), QStringLiteral("Open Settings"), QStringLiteral("\u2318,"),
                          QStringLiteral("gear"), QStringLiteral("App"), false, [] {
                              if (showSettingsAction())
                                  showSettingsAction()();
                          }};
}

// Projects, containers, caches, cleaner tools, meeting mode and the project
// folder command join here as their stores arrive, between servers and
// settings.
const Builder kBuilders[] = {pages, heavyApps, orphans, servers, settings};

} // namespace

QList<PaletteCommand> serverCommands(AppModel &model, const PortRow &row)
{
    QPointer<AppModel> m(&model);
    const QString port = QString::number(row.port.port);
    const QString who = row.container.value_or(row.ownerName);
    QList<PaletteCommand> out;
    out << PaletteCommand{QStringLiteral("open.") + row.id(), QStringLiteral("Open localhost:") + port, who,
                          QStringLiteral("safari"), QStringLiteral("Servers"), false,
                          [m, row] {
                              if (m)
                                  m->localhost().open(row.port.port);
                          }};
    out << PaletteCommand{QStringLiteral("stop.") + row.id(),
                          QStringLiteral("Stop :") + port + QStringLiteral(" (") + who + u')',
                          row.health.summary(),
                          QStringLiteral("stop.circle"),
                          QStringLiteral("Servers"),
                          true,
                          [m, row] {
                              if (m)
                                  m->localhost().stop(row);
                          }};
    out << PaletteCommand{QStringLiteral("copy.") + row.id(), QStringLiteral("Copy URL localhost:") + port, {},
                          QStringLiteral("doc.on.doc"), QStringLiteral("Servers"), false,
                          [m, row] {
                              if (m)
                                  m->localhost().copyURL(row);
                          }};
    return out;
}

QList<PaletteCommand> commands(AppModel &model)
{
    QList<PaletteCommand> list;
    for (Builder b : kBuilders)
        b(model, list);
    return list;
}

void setShowSettingsAction(std::function<void()> action)
{
    showSettingsAction() = std::move(action);
}

} // namespace CommandRegistry
