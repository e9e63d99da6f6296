/*
 * Hands the shell a page, palette commands and tray entries, each through a function that fetches
 * the store from the model when called. The commands and entries are snapshots of the store at
 * that moment, but their actions hold a guarded pointer to it, so one that outlives the store does
 * nothing. The page is fed separately, by following the passes.
 */
#include "Ferrowick/features/projects/ui/ProjectsFeature.h"

#include "Core/Text.h"
#include "Ferrowick/features/projects/ProjectsStore.h"
#include "Ferrowick/features/projects/ui/ProjectsView.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/ListeningPorts.h"
#include "Ferrowick/model/Pass.h"
#include "Ferrowick/model/PassFeed.h"
#include "Ferrowick/ui/Theme.h"

#include <QApplication>
#include <QFileDialog>
#include <QListView>
#include <QPointer>
#include <QTreeView>

namespace ProjectsFeature {

namespace {

// Starts or stops, by the state at the moment it runs.
void toggle(ProjectsStore &store, const Core::Project &project)
{
    // A command listed as "Start" therefore stops the project if it was started after the list was
    // built.
    if (store.running().contains(project.id))
        store.stop(project);
    else
        store.start(project);
}

} // namespace

// Titles and symbols show the state at the time of building: a running project with the id "web"
// gives the command "proj.web", titled "Stop" and its name.
QList<PaletteCommand> projectCommands(ProjectsStore &store)
{
    // Becomes null when the store is destroyed. The actions also copy their project, so they don't
    // depend on the list it came from.
    QPointer<ProjectsStore> m(&store);
    QList<PaletteCommand> out;
    for (const Core::Project &p : store.allProjects()) {
        const bool running = store.running().contains(p.id);
        out << PaletteCommand{QStringLiteral("proj.") + p.id,
                              (running ? QStringLiteral("Stop ") : QStringLiteral("Start ")) +
                                  Core::Text::displayable(p.name),
                              Core::Text::displayable(p.command),
                              running ? QStringLiteral("stop.fill") : QStringLiteral("play.fill"),
                              QStringLiteral("Projects"),
                              false,
                              [m, p] {
                                  if (m)
                                      toggle(*m, p);
                              }};
    }
    return out;
}

QList<PaletteCommand> folderCommands(ProjectsStore &store)
{
    QPointer<ProjectsStore> m(&store);
    return {PaletteCommand{QStringLiteral("folder"),
                           QStringLiteral("Add Project Folder\u2026"),
                           {},
                           QStringLiteral("folder.badge.plus"),
                           QStringLiteral("Projects"),
                           false,
                           [m] {
                               // The store gets the chooser as a function and not its result, so
                               // the dialog opens only when the store calls it, over the window
                               // that is active then.
                               if (m)
                                   m->addRoots([] { return chooseFolders(QApplication::activeWindow()); });
                           }}};
}

QList<TrayEntry> traySection(ProjectsStore &store)
{
    // Returns before the separator and the header are added, so that the menu shows no bare
    // heading when nothing runs.
    if (store.running().isEmpty())
        return {};
    QPointer<ProjectsStore> m(&store);
    QList<TrayEntry> out{TrayEntry::separator(), TrayEntry::header(QStringLiteral("Running Projects"))};
    for (const Core::Project &p : store.allProjects())
        if (store.running().contains(p.id))
            out << TrayEntry::item(QStringLiteral("Stop ") + Core::Text::displayable(p.name), [m, p] {
                // Only ever stops: an entry left over from before the project ended can't start it
                // again, as the palette's toggle would.
                if (m)
                    m->stop(p);
            });
    return out;
}

// Blocks in the dialog's own event loop until it closes. Cancelling gives no value, which a caller
// can tell from a list of folders.
std::optional<QStringList> chooseFolders(QWidget *parent)
{
    // The non-native dialog: the only one that lets several folders be chosen.
    QFileDialog dialog(parent, QStringLiteral("Choose folders that contain your projects"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Choose folders that contain your projects"));
    // Directory mode has no option for several folders, so the selection mode is set on the
    // dialog's inner views. They exist only in Qt's own dialog, which is why the option above has
    // to come first. The list and the tree are both changed because the user can switch between
    // them.
    for (auto *view : dialog.findChildren<QListView *>(QStringLiteral("listView")))
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (auto *view : dialog.findChildren<QTreeView *>())
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedFiles();
}

} // namespace ProjectsFeature

namespace {

// The page is handed the processes and listening ports of each pass.
QWidget *projectsPage(AppModel &m)
{
    auto *view = new ProjectsView(m.get<ProjectsStore>());
    PassFeed &passes = m.passes();
    // The processes come from the snapshot handed over, the ports from the feed's latest readings.
    // The feed is captured by reference and so must outlive these calls.
    passes.follow(view, [view, &passes](const Snapshot &s) {
        view->setPass(s.processes, listeningPortsOf(passes.latest().readings));
    });
    return view;
}

} // namespace

// Only describes the parts: no store is fetched and no widget is made until one of the functions
// is called.
FeatureUi projectsFeatureUi()
{
    FeatureUi ui;
    ui.pages = {{Section::projects, QStringLiteral("Projects"), QStringLiteral("folder.badge.gearshape"),
                 QString::fromUtf8("Detected projects \u2014 start, stop and open them"), QStringLiteral("Develop"),
                 500, Theme::rgb(233, 169, 79), [](AppModel &m, WindowState &) { return projectsPage(m); }}};
    // Ranks place the parts among the other features': the palette and the
    // tray by number (the shell's own at 100 and last), the cards by row.
    ui.palette = {
        {500, [](AppModel &m, WindowState &) { return ProjectsFeature::projectCommands(m.get<ProjectsStore>()); }},
        {1000, [](AppModel &m, WindowState &) { return ProjectsFeature::folderCommands(m.get<ProjectsStore>()); }}};
    ui.tray = {{400, [](AppModel &m, WindowState &) { return ProjectsFeature::traySection(m.get<ProjectsStore>()); }}};
    return ui;
}
