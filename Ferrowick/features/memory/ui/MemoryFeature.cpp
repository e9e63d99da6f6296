/*
 * Turns the model's latest snapshot into palette commands, tray entries, overview cards and the
 * memory page, and hands their builders to the shell in one FeatureUi. The palette and tray
 * builders read the snapshot when they are called and copy what they need into their closures, so
 * a command acts on the groups or orphans it was listed with, whatever passes come in later. The
 * page and the cards follow the pass feed instead. Groups that touch the desktop session get no
 * command in the palette and a plain text line in the tray. Nothing here signals a process itself:
 * ProcessControl does that.
 */
#include "Ferrowick/features/memory/ui/MemoryFeature.h"

#include "Core/SessionParts.h"
#include "Core/Text.h"
#include "Ferrowick/engine/Workspace.h"
#include "Ferrowick/features/memory/ui/HeaviestAppsCard.h"
#include "Ferrowick/features/memory/ui/MemorySummaryCard.h"
#include "Ferrowick/features/memory/ui/MemoryView.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/DesktopSession.h"
#include "Ferrowick/model/MemoryHistory.h"
#include "Ferrowick/model/PassFeed.h"
#include "Ferrowick/model/Snapshot.h"
#include "Ferrowick/shell/WindowState.h"
#include "Ferrowick/ui/Theme.h"
#include "Format/Format.h"

namespace MemoryFeature {

namespace {
// Counts the groups looked at, not the commands made: a light group or one of the session uses up
// a place, and a heavy group further down gets no command.
constexpr qsizetype kGroupsExamined = 30;
constexpr quint64 kHeavyFootprint = 52428800; // 50 MiB
constexpr qsizetype kTrayGroups = 3;
// Limits only the names in the subtitle; the count in the title and the quit itself cover every
// orphan.
constexpr qsizetype kNamedOrphans = 3;
} // namespace

// Footprints must be above the limit, so a group of exactly 52428800 bytes is passed over. The ids
// are built from the group's key: a key "k" gives "quit.k" and "force.k", which keeps its two
// commands apart.
QList<PaletteCommand> heavyAppCommands(AppModel &model)
{
    QList<PaletteCommand> out;
    const auto &groups = model.snapshot().groups;
    // The closures run after this function has returned. They hold the workspace by pointer, so it
    // must outlive the commands, and each has its own copy of the group.
    Workspace *ws = &model.workspace();
    const QSet<qint32> session = ws->session().parts();
    for (qsizetype i = 0; i < groups.size() && i < kGroupsExamined; ++i) {
        const Core::AppGroup g = groups[i];
        // The desktop session's own processes are never offered to quit.
        if (g.footprint <= kHeavyFootprint || Core::SessionParts::touches(g, session))
            continue;
        const QString size = byteString(g.footprint);
        // Quitting checks the leader's start time, so a pid taken over since
        // this snapshot is left alone.
        out << PaletteCommand{QStringLiteral("quit.") + g.key,
                              QStringLiteral("Quit ") + g.shownName(),
                              size,
                              QStringLiteral("xmark.circle"),
                              QStringLiteral("Apps"),
                              false,
                              [ws, g] { ProcessControl::quit(*ws, g, false); }};
        out << PaletteCommand{QStringLiteral("force.") + g.key,
                              QStringLiteral("Force Quit ") + g.shownName(),
                              size,
                              QStringLiteral("bolt.circle"),
                              QStringLiteral("Apps"),
                              true,
                              [ws, g] { ProcessControl::quit(*ws, g, true); }};
    }
    return out;
}

// With five orphans the title reads "Quit 5 Orphan Processes", the subtitle names the first three,
// and the closure holds a copy of all five.
QList<PaletteCommand> orphanCommands(AppModel &model)
{
    const QList<Core::Orphan> orphans = model.snapshot().orphans;
    if (orphans.isEmpty())
        return {};
    QStringList names;
    for (qsizetype i = 0; i < orphans.size() && i < kNamedOrphans; ++i)
        names << Core::Text::displayable(orphans[i].process.name);
    const QString noun = orphans.size() == 1 ? QStringLiteral("Orphan Process") : QStringLiteral("Orphan Processes");
    return {PaletteCommand{QStringLiteral("orphans"), QStringLiteral("Quit %1 ").arg(orphans.size()) + noun,
                           names.join(QStringLiteral(", ")), QStringLiteral("person.fill.questionmark"),
                           QStringLiteral("Apps"), false,
                           [ws = &model.workspace(), orphans] { quitOrphans(*ws, orphans); }}};
}

// The header is there even when the snapshot has no groups. There is no footprint limit here, and
// a session group keeps its place: if the second of the first three is one, the section reads
// quit, text, quit, and the fourth group does not move up.
QList<TrayEntry> heaviestTraySection(AppModel &model)
{
    QList<TrayEntry> out{TrayEntry::header(QStringLiteral("Heaviest"))};
    const auto &groups = model.snapshot().groups;
    Workspace *ws = &model.workspace();
    const QSet<qint32> session = ws->session().parts();
    for (qsizetype i = 0; i < groups.size() && i < kTrayGroups; ++i) {
        const Core::AppGroup g = groups[i];
        const QString size = QStringLiteral(" (") + byteString(g.footprint) + u')';
        // Shown with its mark, never as a quit.
        if (Core::SessionParts::touches(g, session))
            out << TrayEntry::text(g.shownName() + size + QStringLiteral(" \u00B7 ") + DesktopSession::mark());
        else
            out << TrayEntry::item(QStringLiteral("Quit ") + g.shownName() + size,
                                   [ws, g] { ProcessControl::quit(*ws, g, false); });
    }
    return out;
}

// The separator is returned together with the item, so without orphans the menu gets no stray
// line.
QList<TrayEntry> orphansTraySection(AppModel &model)
{
    const QList<Core::Orphan> orphans = model.snapshot().orphans;
    if (orphans.isEmpty())
        return {};
    // One orphan gives "Quit 1 orphan process", two give "Quit 2 orphan processes".
    const QString title = QStringLiteral("Quit %1 orphan process").arg(orphans.size()) +
                          (orphans.size() == 1 ? QString() : QStringLiteral("es"));
    return {TrayEntry::separator(),
            TrayEntry::item(title, [ws = &model.workspace(), orphans] { quitOrphans(*ws, orphans); })};
}

void showPasses(MemoryView &page, PassFeed &passes)
{
    // The braces fill the page's pass by position, so their order must stay that of its fields.
    // The closure holds the page by reference and must not run once the page is gone.
    passes.follow(&page, [&page](const Snapshot &s) {
        page.setPass({s.memory, s.groups, s.orphans, s.unknownFootprint});
    });
}

QList<ProcessControl::Target> orphanTargets(const QList<Core::Orphan> &orphans)
{
    QList<ProcessControl::Target> targets;
    targets.reserve(orphans.size());
    for (const Core::Orphan &o : orphans)
        targets << ProcessControl::Target{o.process.pid, o.process.startTime};
    return targets;
}

// The palette command, the tray item and the summary card's button all end here. An empty list
// does nothing, so callers need not check first.
void quitOrphans(Workspace &workspace, const QList<Core::Orphan> &orphans)
{
    if (!orphans.isEmpty())
        ProcessControl::killTree(workspace, orphanTargets(orphans), false);
}

} // namespace MemoryFeature

namespace {

// The overview's cards are handed what they show of each pass.
QWidget *summaryCard(AppModel &m)
{
    // Made without a parent: the caller has to place the card in a widget or delete it.
    auto *card = new MemorySummaryCard(m.workspace());
    m.passes().follow(card, [card](const Snapshot &s) { card->setPass(s.memory, s.groups, s.orphans); });
    return card;
}

QWidget *heaviestAppsCard(AppModel &m, WindowState &w)
{
    // The closure keeps a reference to the window state for as long as the card lives, so the
    // state must outlive the card.
    auto *card = new HeaviestAppsCard(m.workspace(), [&w] { w.setSelection(Section::memory); });
    m.passes().follow(card, [card](const Snapshot &s) { card->setGroups(s.groups); });
    return card;
}

} // namespace

// Stores builders only: no page, card, command or tray entry is made until one of them is called
// with a model and a window state.
FeatureUi memoryFeatureUi()
{
    using namespace MemoryFeature;
    FeatureUi ui;
    ui.pages = {{Section::memory, QStringLiteral("Memory"), QStringLiteral("memorychip"),
                 QStringLiteral("What's using RAM, and what you can quit"), QStringLiteral("Monitor"), 200,
                 Theme::rgb(124, 140, 245), [](AppModel &m, WindowState &) -> QWidget * {
                     auto *page = new MemoryView(m.workspace(), m.get<MemoryHistory>());
                     showPasses(*page, m.passes());
                     return page;
                 }}};
    // Ranks place the parts among the other features': the palette and the
    // tray by number (the shell's own at 100 and last), the cards by row.
    ui.palette = {{200, [](AppModel &m, WindowState &) { return heavyAppCommands(m); }},
                  {300, [](AppModel &m, WindowState &) { return orphanCommands(m); }}};
    ui.tray = {{200, [](AppModel &m, WindowState &) { return heaviestTraySection(m); }},
               {500, [](AppModel &m, WindowState &) { return orphansTraySection(m); }}};
    ui.cards = {{1, 1, [](AppModel &m, WindowState &) { return summaryCard(m); }},
                {3, 1, [](AppModel &m, WindowState &w) { return heaviestAppsCard(m, w); }}};
    return ui;
}
