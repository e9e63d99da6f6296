#pragma once

#include "Ferrowick/shell/FeatureUi.h"

#include <QList>
#include <QStringList>

#include <optional>

class ProjectsStore;
class QWidget;

// What the projects add to the shell: a start/stop command per project and
// the add-folder command in the palette, the running projects in the tray
// menu. The overview's server rows name their projects through the store's
// process trees, which the localhost rows read.
namespace ProjectsFeature {

QList<PaletteCommand> projectCommands(ProjectsStore &store);
QList<PaletteCommand> folderCommands(ProjectsStore &store);
QList<TrayEntry> traySection(ProjectsStore &store);

// The folder chooser of the projects store: several folders at once.
std::optional<QStringList> chooseFolders(QWidget *parent);

} // namespace ProjectsFeature

FeatureUi projectsFeatureUi();
