/*
 * Lists the projects by group beside a pane for the selected one, and leaves the state to the
 * store: clicks and keys call the store, its signals request a rebuild, and rebuild draws the
 * list, the folders menu, the buttons and the pane from it again. List, selection and context menu
 * all go through visibleProjects, so a project hidden by the stale filter also counts as not
 * selected. setPass brings the processes and ports used for rows and addresses. A rebuild moves
 * the current item and the Stale button, so both are kept from writing back to the store
 * meanwhile.
 */
#include "Ferrowick/features/projects/ui/ProjectsView.h"

#include "Core/Text.h"
#include "Ferrowick/features/projects/ProjectsStore.h"
#include "Ferrowick/features/projects/ui/CustomProjectSheet.h"
#include "Ferrowick/features/projects/ui/ProjectDetail.h"
#include "Ferrowick/features/projects/ui/ProjectRow.h"
#include "Ferrowick/features/projects/ui/ProjectsFeature.h"
#include "Ferrowick/ui/Accessible.h"
#include "Ferrowick/ui/CannotOpen.h"
#include "Ferrowick/ui/CoalescedCall.h"
#include "Ferrowick/ui/ContentUnavailableView.h"
#include "Ferrowick/ui/InsetRowDelegate.h"
#include "Ferrowick/ui/Spinner.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"
#include "Platform/desktop/FileManager.h"

#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using Core::Project;

namespace {

// Inclusive: 30 days count as stale, 29 do not. The filter and the rows' idle label share it, and
// two texts below spell the number out, so they have to change with it.
constexpr int staleDays = 30;
// Holds the project's id in its list item. Headings leave it unset, and an empty id is how the
// rest of the code tells them from projects.
constexpr int idRole = Qt::UserRole + 1;

// A selected project is a translucent tile of the section's tint under its
// row, as in the other lists, so the row's text keeps colours that read on
// the page; a full tint under text in the page's colours did not. Group
// headings are plain text.
class ProjectRowDelegate : public InsetRowDelegate {
public:
    using InsetRowDelegate::InsetRowDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The call by class name skips InsetRowDelegate's drawing, so a heading gets no tile.
        if (index.data(idRole).toString().isEmpty())
            QStyledItemDelegate::paint(painter, option, index);
        else
            InsetRowDelegate::paint(painter, option, index);
    }
};

} // namespace

ProjectsView::ProjectsView(ProjectsStore &store, QWidget *parent) : QWidget(parent), store_(store)
{
    setObjectName(QStringLiteral("ProjectsView"));
    // These functions are defaults that can be replaced. openFolder is read when a folder is
    // shown, so a value set later still counts.
    showFolder = [this](const QString &folder) { showInFileManager(this, folder, true, openFolder); };
    chooseFolders = [this] { return ProjectsFeature::chooseFolders(this); };
    // The cast holds only for a QDialog, which is what addCustomServer passes. open() returns at
    // once, so the sheet must outlive this call.
    presentSheet = [](QWidget *sheet) { static_cast<QDialog *>(sheet)->open(); };

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setChildrenCollapsible(false);
    outer->addWidget(split);

    auto *left = new QWidget(split);
    left->setMinimumWidth(380);
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(0);
    // Two stacks are nested: this one switches between the page for no folders and the list area,
    // and the list area switches between the list and its three empty states. rebuild sets both.
    leftContent_ = new QStackedWidget(left);
    noFolders_ = new ContentUnavailableView(
        QStringLiteral("folder.badge.plus"), QStringLiteral("No project folders yet"),
        QStringLiteral("Add a folder and Ferrowick finds package.json scripts, .claude/launch.json "
                       "configs and run.sh files inside it."),
        leftContent_);
    noFolders_->setAction(QStringLiteral("Add Folder\u2026"));
    connect(noFolders_, &ContentUnavailableView::actionTriggered, this, [this] { store_.addRoots(chooseFolders); });
    listArea_ = new QStackedWidget(leftContent_);
    list_ = new QListWidget(listArea_);
    list_->setObjectName(QStringLiteral("projectList"));
    list_->setAccessibleName(QStringLiteral("Project list"));
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The view does not take ownership of its delegate, so the list is made its parent.
    list_->setItemDelegate(new ProjectRowDelegate(list_));
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets eventFilter see Space and Return before the list handles them.
    list_->installEventFilter(this);
    noStale_ = new ContentUnavailableView(QStringLiteral("clock"), QStringLiteral("No stale projects"),
                                          QStringLiteral("Every project here changed in the last 30 days."), listArea_);
    scanningState_ =
        new ContentUnavailableView(QStringLiteral("folder"), QStringLiteral("Scanning\u2026"), QString(), listArea_);
    nothingFound_ = new ContentUnavailableView(
        QStringLiteral("folder"), QStringLiteral("No projects found"),
        QStringLiteral("No package.json scripts, .claude/launch.json configs or run.sh files in these folders."),
        listArea_);
    for (QWidget *w : {static_cast<QWidget *>(list_), static_cast<QWidget *>(noStale_),
                       static_cast<QWidget *>(scanningState_), static_cast<QWidget *>(nothingFound_)})
        listArea_->addWidget(w);
    leftContent_->addWidget(noFolders_);
    leftContent_->addWidget(listArea_);
    leftColumn->addWidget(leftContent_, 1);
    auto *divider = new QFrame(left);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    leftColumn->addWidget(divider);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(10, 10, 10, 10);
    bar->setSpacing(8);
    folders_ = new QToolButton(left);
    folders_->setObjectName(QStringLiteral("folders"));
    folders_->setPopupMode(QToolButton::InstantPopup);
    folders_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The button does not own its menu, hence the parent. This one menu stays, and
    // rebuildFoldersMenu refills it.
    folders_->setMenu(new QMenu(folders_));
    rescan_ = new QPushButton(QStringLiteral("Rescan"), left);
    rescan_->setObjectName(QStringLiteral("rescan"));
    auto *addServer = new QPushButton(QStringLiteral("Add Server\u2026"), left);
    addServer->setObjectName(QStringLiteral("addServer"));
    stale_ = new QToolButton(left);
    stale_->setObjectName(QStringLiteral("stale"));
    stale_->setText(QStringLiteral("Stale"));
    stale_->setCheckable(true);
    stale_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    stale_->setToolTip(QStringLiteral("Only projects whose sources haven't changed in 30 days or more"));
    spinner_ = new Spinner(left);
    bar->addWidget(folders_);
    bar->addWidget(rescan_);
    bar->addWidget(addServer);
    bar->addStretch(1);
    bar->addWidget(stale_);
    bar->addWidget(spinner_);
    leftColumn->addLayout(bar);

    right_ = new QStackedWidget(split);
    right_->setMinimumWidth(380);
    selectState_ = new ContentUnavailableView(QStringLiteral("sidebar.right"), QStringLiteral("Select a project"),
                                              QString(), right_);
    detail_ = new ProjectDetail(store_, right_);
    detail_->onOpenAddress = [this](const QString &url) { openAddress(url); };
    right_->addWidget(selectState_);
    right_->addWidget(detail_);
    split->addWidget(left);
    split->addWidget(right_);
    split->setSizes({520, 700});

    folders_->setIcon(QIcon(Theme::symbol(QStringLiteral("folder"), Theme::secondary(this->palette()), 14, 2)));
    rescan_->setIcon(QIcon(Theme::symbol(QStringLiteral("arrow.clockwise"), Theme::secondary(this->palette()), 14, 2)));
    addServer->setIcon(QIcon(Theme::symbol(QStringLiteral("plus"), Theme::secondary(this->palette()), 14, 2)));
    stale_->setIcon(QIcon(Theme::symbol(QStringLiteral("clock"), Theme::secondary(this->palette()), 14, 2)));

    connect(rescan_, &QPushButton::clicked, this, [this] { store_.scan(); });
    connect(addServer, &QPushButton::clicked, this, &ProjectsView::addCustomServer);
    connect(stale_, &QToolButton::toggled, this, [this](bool on) { store_.setStaleOnly(on); });
    // Also fires while the list is cleared and refilled, with a null item when nothing is left;
    // neither may change the stored selection. A heading has no id and is passed over too.
    connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *item) {
        if (updatingSelection_ || !item)
            return;
        const QString id = item->data(idRole).toString();
        if (!id.isEmpty())
            store_.setSelectedID(id);
    });
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QListWidgetItem *item = list_->itemAt(at);
        if (!item || item->data(idRole).toString().isEmpty())
            return;
        const QString id = item->data(idRole).toString();
        // The item holds only an id, so the project is looked up again. If it is no longer
        // visible, no menu opens.
        for (const Project &p : visibleProjects())
            if (p.id == id) {
                QMenu *menu = contextMenu(p, this);
                // popup() returns while the menu is still open, so the menu can't be a local
                // object; it deletes itself when it closes.
                menu->setAttribute(Qt::WA_DeleteOnClose);
                menu->popup(list_->viewport()->mapToGlobal(at));
                return;
            }
    });

    // The signals go through one coalesced request instead of each calling rebuild, since one
    // change in the store can raise several of them.
    redraw_ = new CoalescedCall([this] { rebuild(); }, this);
    for (auto signal :
         {&ProjectsStore::rootsChanged, &ProjectsStore::customChanged, &ProjectsStore::scannedChanged,
          &ProjectsStore::runningChanged, &ProjectsStore::selectedIDChanged, &ProjectsStore::scanningChanged,
          &ProjectsStore::lastTouchedChanged, &ProjectsStore::staleOnlyChanged})
        connect(&store, signal, redraw_, &CoalescedCall::request);
    // Comes from a base class of the store, so its pointer has another type than those in the list
    // above and can't join them.
    connect(&store, &ProjectProcesses::pidTreesChanged, redraw_, &CoalescedCall::request);
    // Called directly, because the store sends no signal for what it already holds.
    rebuild();
}

void ProjectsView::setPass(const QList<Core::ProcessSample> &processes, const QList<Core::ListeningPort> &ports)
{
    processes_ = processes;
    ports_ = ports;
    // The pane refreshes itself at once, without waiting for the rebuild.
    detail_->setPorts(ports);
    // The first pass is drawn straight away, so that ports and clashes appear with it; later ones
    // join the coalesced rebuild.
    if (handed_)
        redraw_->request();
    else
        rebuild();
    handed_ = true;
}

void ProjectsView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Coming back to a page with scanned projects costs no scan. While nothing has been found,
    // each showing scans again, unless a scan is already running.
    if (store_.scanned().isEmpty() && !store_.scanning())
        store_.scan();
}

QList<Project> ProjectsView::visibleProjects() const
{
    const ProjectsStore &store = store_;
    QList<Project> all = store.allProjects();
    if (!store.staleOnly())
        return all;
    // A project without an idle time is left out, since it can't be shown to be stale. Of projects
    // idle for 12, 30 and 45 days, the last two stay.
    QList<Project> stale;
    for (const Project &p : all)
        if (const auto days = store.idleDays(p); days && *days >= staleDays)
            stale.append(p);
    return stale;
}

// An id whose project is filtered out or gone gives no selection. The stored id is left as it is,
// so the project is selected again once it is visible.
std::optional<Project> ProjectsView::selectedProject() const
{
    const auto id = store_.selectedID();
    if (!id)
        return std::nullopt;
    for (const Project &p : visibleProjects())
        if (p.id == *id)
            return p;
    return std::nullopt;
}

QStringList ProjectsView::groups() const
{
    // Groups that differ only in how they are composed are one group, shown
    // as first spelt.
    QStringList out;
    // rebuildList matches projects to headings with the same comparison. If the two differed, a
    // project could appear under two headings or under none.
    for (const Project &p : visibleProjects())
        if (std::none_of(out.cbegin(), out.cend(),
                         [&](const QString &g) { return Core::Text::plainCompare(g, p.group) == 0; }))
            out.append(p.group);
    Core::Text::plainSort(out);
    return out;
}

// Null while the page for no folders or the list itself is showing. The cast holds because the
// other three pages of the list area are all of this type.
ContentUnavailableView *ProjectsView::listState() const
{
    if (leftContent_->currentWidget() != listArea_ || listArea_->currentWidget() == list_)
        return nullptr;
    return static_cast<ContentUnavailableView *>(listArea_->currentWidget());
}

void ProjectsView::rebuild()
{
    const ProjectsStore &store = store_;
    // Servers added by hand count as well: with one of them and no folders, the list is shown.
    leftContent_->setCurrentWidget(store.roots().isEmpty() && store.custom().isEmpty()
                                       ? static_cast<QWidget *>(noFolders_)
                                       : static_cast<QWidget *>(listArea_));
    const QList<Project> visible = visibleProjects();
    // The order of the tests decides the message: with the filter on, an empty list says that
    // nothing is stale even during a scan; without it, a running scan comes before "nothing
    // found".
    if (visible.isEmpty())
        listArea_->setCurrentWidget(store.staleOnly() ? noStale_ : store.scanning() ? scanningState_ : nothingFound_);
    else
        listArea_->setCurrentWidget(list_);
    rebuildList(visible);
    rebuildFoldersMenu();
    rescan_->setEnabled(!store.scanning());
    spinner_->setVisible(store.scanning());
    {
        // Without the blocker, setChecked would emit toggled and call setStaleOnly from inside the
        // rebuild.
        const QSignalBlocker block(stale_);
        stale_->setChecked(store.staleOnly());
    }
    showSelection();
}

void ProjectsView::rebuildList(const QList<Project> &visible)
{
    const ProjectsStore &store = store_;
    const QList<Core::ListeningPort> &ports = ports_;
    // Stays set until the rows are complete, so the current item can move without the handler
    // storing it as the user's choice.
    updatingSelection_ = true;
    // Rows are rebuilt on every snapshot: keep the place the user scrolled to.
    const int scrolled = list_->verticalScrollBar()->value();
    // Deletes every item, so no item pointer may be kept from one rebuild to the next; what
    // carries over is the id in the store.
    list_->clear();
    const auto selected = selectedProject();
    for (const QString &group : groups()) {
        auto *heading = new QListWidgetItem(group, list_);
        // Without flags a heading can be neither selected nor made current, and the arrow keys
        // pass over it.
        heading->setFlags(Qt::NoItemFlags);
        QFont f = SystemStyle::caption();
        f.setBold(true);
        heading->setFont(f);
        for (const Project &p : visible) {
            if (Core::Text::plainCompare(p.group, group) != 0)
                continue;
            // The idle time reaches the row only from the limit on: 45 is passed along, 12 becomes
            // no value and the row shows no idle label.
            const auto idle = store.idleDays(p);
            auto *row =
                new ProjectRow(p, store.running().contains(p.id), store.effectivePort(p, ports),
                               store.portClash(p, ports, processes_), idle && *idle >= staleDays ? idle : std::nullopt);
            auto *item = new QListWidgetItem(list_);
            item->setData(idRole, p.id);
            // An item does not take its size from the widget set on it; without the hint the row
            // would not get the height it needs.
            item->setSizeHint(row->sizeHint());
            Accessible::describeItem(item, row);
            // The row was made without a parent; from here the list owns it and deletes it with
            // its item.
            list_->setItemWidget(item, row);
            if (selected && selected->id == p.id)
                list_->setCurrentItem(item);
        }
    }
    // Comes after the current item is set, because that can scroll the list to it. The bar clamps
    // a value past its end.
    list_->verticalScrollBar()->setValue(scrolled);
    updatingSelection_ = false;
}

void ProjectsView::rebuildFoldersMenu()
{
    const ProjectsStore &store = store_;
    folders_->setText(QStringLiteral("Folders (%1)").arg(store.roots().size()));
    QMenu *menu = folders_->menu();
    // Deletes the old actions, and their connections go with them, so repeated rebuilds don't pile
    // up handlers.
    menu->clear();
    for (const QString &root : store.roots()) {
        QAction *remove =
            menu->addAction(QIcon(Theme::symbol(QStringLiteral("minus.circle"), QColor(255, 59, 48), 14, 2)),
                            QStringLiteral("Remove ") + root);
        // The root is captured by value, as the action can be triggered long after this loop.
        connect(remove, &QAction::triggered, this, [this, root] { store_.removeRoot(root); });
    }
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Add Folder\u2026")), &QAction::triggered, this,
            [this] { store_.addRoots(chooseFolders); });
}

void ProjectsView::showSelection()
{
    if (const auto p = selectedProject()) {
        // Set before the pane is raised, so that it does not come up with the previous project.
        // For an unchanged id it keeps the log as it is, which makes it fit to call on each
        // rebuild.
        detail_->setProject(*p);
        right_->setCurrentWidget(detail_);
    } else {
        right_->setCurrentWidget(selectState_);
    }
}

// Builds the menu without showing it; the caller shows it and sees to its deletion. The actions
// hold copies of what they need, so they still work if the list is rebuilt while the menu is open.
QMenu *ProjectsView::contextMenu(const Project &project, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    ProjectsStore &store = store_;
    // Only names the action. The handler asks again, since the project can start or end while the
    // menu is open.
    const bool running = store.running().contains(project.id);
    connect(menu->addAction(running ? QStringLiteral("Stop") : QStringLiteral("Start")), &QAction::triggered, this,
            [this, project] {
                ProjectsStore &s = store_;
                if (s.running().contains(project.id))
                    s.stop(project);
                else
                    s.start(project);
            });
    // Left out when the store finds no address. The copy makes the entry open the very address it
    // names, even if a later pass brings other ports.
    if (const auto url = store.url(project, ports_))
        connect(menu->addAction(QStringLiteral("Open ") + *url), &QAction::triggered, this,
                [this, u = *url] { openAddress(u); });
    connect(menu->addAction(QStringLiteral("Show in File Manager")), &QAction::triggered, this,
            [this, cwd = project.cwd] { showFolder(cwd); });
    // Offered for this kind alone, because removing works by rewriting the store's custom list.
    if (project.kind == Project::Kind::custom)
        connect(menu->addAction(QStringLiteral("Remove")), &QAction::triggered, this, [this, id = project.id] {
            // Read at the click, so servers added since the menu was built are kept. An id that is
            // already gone leaves the list unchanged.
            QList<Project> kept = store_.custom();
            kept.removeIf([&](const Project &p) { return p.id == id; });
            store_.setCustom(kept);
        });
    return menu;
}

void ProjectsView::addCustomServer()
{
    // True from before the sheet is presented until finished, which a dialog emits on accepting
    // and rejecting alike. The handler is connected before presenting, so a sheet that ends at
    // once still resets it.
    addingCustom = true;
    auto *sheet = new CustomProjectSheet(store_, QDir::homePath(), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] { addingCustom = false; });
    presentSheet(sheet);
}

// The detail pane, the context menu and the Return key all open addresses through here.
void ProjectsView::openAddress(const QString &url) { openLink(this, url, openUrl); }

bool ProjectsView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Taken from the store's selection and not from the list's current item, so it follows the
        // same stale filter as the pane.
        const auto p = selectedProject();
        // With nothing to act on, the keys stay the list's own (Return then
        // reaches the window's default button).
        if (key->key() == Qt::Key_Space && p) {
            ProjectsStore &s = store_;
            if (s.running().contains(p->id))
                s.stop(*p);
            else
                s.start(*p);
            // Reports the key as handled, so the list does not act on Space as well.
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && p) {
            // A project without an address does not use up the key: it falls through to the list,
            // just as with no selection.
            if (const auto url = store_.url(*p, ports_)) {
                openAddress(*url);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
