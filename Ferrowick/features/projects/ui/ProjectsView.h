#pragma once

#include "Core/ListeningPort.h"
#include "Core/ProcessSample.h"
#include "Core/Project.h"
#include "Ferrowick/ui/CannotOpen.h"
#include "Platform/desktop/FileManager.h"

#include <QWidget>

#include <functional>
#include <optional>

class ProjectsStore;
class ContentUnavailableView;
class CoalescedCall;
class ProjectDetail;
class QListWidget;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;
class Spinner;

// The page of the projects section: the projects of the user's folders and
// the custom ones, grouped, with a bar to manage the folders, rescan, add a
// custom server and show only stale projects; the selected project's detail
// beside the list.
class ProjectsView : public QWidget {
    Q_OBJECT
public:
    // Over the store; each pass's processes and listening ports are handed in.
    explicit ProjectsView(ProjectsStore &store, QWidget *parent = nullptr);

    // A pass's processes and the ports it found listening: the first shown
    // at once, later ones on the next turn with the store's changes.
    void setPass(const QList<Core::ProcessSample> &processes, const QList<Core::ListeningPort> &ports);

    // The custom-project sheet is open.
    bool addingCustom = false;

    // The projects shown (the stale filter applied) and the selected one.
    QList<Core::Project> visibleProjects() const;
    std::optional<Core::Project> selectedProject() const;
    // The group headings in list order.
    QStringList groups() const;

    // Replaced by tests: opens addresses, shows folders, asks for folders.
    LinkOpener openUrl = desktopLinkOpener();
    std::function<void(const QString &folder)> showFolder;
    // The default showFolder's fallback when no file manager answers.
    Platform::FileManager::Opener openFolder = Platform::FileManager::defaultOpener();
    std::function<std::optional<QStringList>()> chooseFolders;
    // Builds the sheet; tests answer it.
    std::function<void(QWidget *sheet)> presentSheet;

    // The context menu of a project's row.
    QMenu *contextMenu(const Core::Project &project, QWidget *parent);
    void addCustomServer();

    ContentUnavailableView *noFoldersState() const { return noFolders_; }
    // The in-list empty state shown now, if any.
    ContentUnavailableView *listState() const;
    ContentUnavailableView *selectState() const { return selectState_; }
    QListWidget *list() const { return list_; }
    QToolButton *foldersMenu() const { return folders_; }
    QPushButton *rescanButton() const { return rescan_; }
    QToolButton *staleToggle() const { return stale_; }
    Spinner *scanIndicator() const { return spinner_; }
    ProjectDetail *detail() const { return detail_; }

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void rebuildList(const QList<Core::Project> &visible);
    void rebuildFoldersMenu();
    void showSelection();
    // Opens the address, or says over the page that nothing could.
    void openAddress(const QString &url);

    ProjectsStore &store_;
    QList<Core::ProcessSample> processes_;
    QList<Core::ListeningPort> ports_;
    bool handed_ = false;
    CoalescedCall *redraw_ = nullptr;
    QStackedWidget *leftContent_ = nullptr;
    ContentUnavailableView *noFolders_ = nullptr;
    QStackedWidget *listArea_ = nullptr;
    QListWidget *list_ = nullptr;
    ContentUnavailableView *noStale_ = nullptr;
    ContentUnavailableView *scanningState_ = nullptr;
    ContentUnavailableView *nothingFound_ = nullptr;
    QToolButton *folders_ = nullptr;
    QPushButton *rescan_ = nullptr;
    QToolButton *stale_ = nullptr;
    Spinner *spinner_ = nullptr;
    QStackedWidget *right_ = nullptr;
    ContentUnavailableView *selectState_ = nullptr;
    ProjectDetail *detail_ = nullptr;
    bool updatingSelection_ = false;
};
