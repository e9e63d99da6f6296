/*
 * Builds the Docker page: a list of containers and Homebrew services beside a detail pane, or a
 * full-page message when there is nothing to list. Store signals drive the page. Most go to
 * syncContent, which picks the page and then updates the list and the detail pane from the store.
 * A user's selection travels the other way, into the store, and returns through selectedIDChanged,
 * which also loads the logs. The syncing_ flag keeps the list's own updates from being taken for
 * the user's. Showing and hiding the page tells the store whether it is visible.
 */
#include "Ferrowick/features/docker/ui/DockerView.h"

#include "Core/Text.h"
#include "Ferrowick/features/docker/DockerStore.h"
#include "Ferrowick/features/docker/ui/BrewRow.h"
#include "Ferrowick/features/docker/ui/ContainerDetail.h"
#include "Ferrowick/features/docker/ui/ContainerRow.h"
#include "Ferrowick/features/docker/ui/DockerWidgets.h"
#include "Ferrowick/ui/Accessible.h"
#include "Ferrowick/ui/Buttons.h"
#include "Ferrowick/ui/ContentUnavailableView.h"
#include "Ferrowick/ui/GlassCard.h"
#include "Ferrowick/ui/InsetRowDelegate.h"
#include "Ferrowick/ui/LinkButton.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int kPagePadding = 22;
constexpr int kListMinWidth = 380;
constexpr int kListIdealWidth = 520;
constexpr int kDetailMinWidth = 380;

// Each list item stores a key made of one of these and, where needed, an id or name. The prefixes
// choose the kind of row, so none may be the start of another: "brewHeader" does not begin with
// "brew:", for example.
const QString kStatusKey = QStringLiteral("status");
const QString kBrewHeaderKey = QStringLiteral("brewHeader");
const QString kGroupPrefix = QStringLiteral("group:");
const QString kContainerPrefix = QStringLiteral("c:");
const QString kBrewPrefix = QStringLiteral("brew:");

// A section header: the group's name and, for a compose project, its two
// compose buttons, disabled while a compose action runs on it.
class GroupHeader : public QWidget {
public:
    GroupHeader(DockerStore &store, const QString &name, QWidget *parent = nullptr)
        : QWidget(parent), store_(store), name_(name)
    {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 8, 0, 2);
        row->setSpacing(10);
        QFont font = SystemStyle::callout();
        font.setWeight(QFont::DemiBold);
        // The title shows a displayable form of the name, while name_ keeps the raw one, which
        // compose and the busy set need.
        auto *title = DockerWidgets::plainLabel(Core::Text::displayable(name), font, this);
        setAccessibleName(title->text());
        SystemStyle::setSecondaryText(title);
        row->addWidget(title);
        row->addStretch(1);
        // Containers outside any project cannot be started or stopped through compose. Returning
        // here leaves both button pointers null, which is fine only because refresh is neither
        // called nor connected for this header.
        if (name == DockerView::standaloneGroup)
            return;
        stopAll_ = new LinkButton(QStringLiteral("Stop All"), this);
        startAll_ = new LinkButton(QStringLiteral("Start All"), this);
        row->addWidget(stopAll_);
        row->addWidget(startAll_);
        connect(stopAll_, &QAbstractButton::clicked, this, [this] { store_.compose(QStringLiteral("stop"), name_); });
        connect(startAll_, &QAbstractButton::clicked, this, [this] { store_.compose(QStringLiteral("start"), name_); });
        connect(&store_, &DockerStore::busyChanged, this, &GroupHeader::refresh);
        refresh();
    }

private:
    void refresh()
    {
        // Compose actions are tracked by project name, unlike single container actions, which go
        // by id.
        const bool busy = store_.busy().contains(name_);
        stopAll_->setEnabled(!busy);
        startAll_->setEnabled(!busy);
    }

    DockerStore &store_;
    QString name_;
    QAbstractButton *stopAll_ = nullptr;
    QAbstractButton *startAll_ = nullptr;
};

// "Docker isn't running." above the Homebrew section, with the engine's own
// words when it refused us.
class StatusRow : public QWidget {
public:
    // This row does not listen to the store. syncList calls refresh on it when the list keeps its
    // rows, so a changed refusal still reaches the label.
    StatusRow(DockerStore &store, QWidget *parent = nullptr) : QWidget(parent), store_(store)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 4, 0, 4);
        column->setSpacing(4);
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        auto *icon = new QLabel(this);
        SystemStyle::setSymbol(icon, QStringLiteral("exclamationmark.triangle.fill"), 14, SystemStyle::orange);
        row->addWidget(icon);
        row->addWidget(DockerWidgets::plainLabel(QStringLiteral("Docker isn't running."), SystemStyle::body(), this));
        row->addStretch(1);
        auto *start = new QPushButton(QStringLiteral("Start Docker"), this);
        start->setObjectName(QStringLiteral("startDocker"));
        connect(start, &QPushButton::clicked, this, [this] { store_.startDockerApp(); });
        row->addWidget(start);
        column->addLayout(row);
        refusal_ = DockerWidgets::plainLabel(QString(), SystemStyle::caption(), this);
        refusal_->setWordWrap(true);
        refusal_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        SystemStyle::setSecondaryText(refusal_);
        column->addWidget(refusal_);
        refresh();
    }
    void refresh()
    {
        refusal_->setText(store_.refusal().value_or(QString()));
        // The label is hidden when the store has no refusal, so the row does not keep an empty
        // second line.
        refusal_->setVisible(store_.refusal().has_value());
    }

private:
    DockerStore &store_;
    QLabel *refusal_ = nullptr;
};

} // namespace

DockerView::DockerView(DockerStore &store, QWidget *parent) : QWidget(parent), store_(store)
{
    setObjectName(QStringLiteral("DockerView"));
    // The widgets must exist before the sync calls below, which use them without checking.
    build();

    // One refresh of the store may raise several of these signals. Running syncContent for each is
    // affordable because syncList rebuilds the rows only when their keys differ.
    connect(&store_, &DockerStore::availableChanged, this, &DockerView::syncContent);
    connect(&store_, &DockerStore::installedChanged, this, &DockerView::syncContent);
    connect(&store_, &DockerStore::refusalChanged, this, &DockerView::syncContent);
    connect(&store_, &DockerStore::brewChanged, this, &DockerView::syncContent);
    connect(&store_, &DockerStore::containersChanged, this, &DockerView::syncContent);
    connect(&store_, &DockerStore::selectedIDChanged, this, &DockerView::selectedIDChanged);
    connect(&store_, &DockerStore::errorChanged, this, &DockerView::syncAlert);
    connect(&store_, &DockerStore::noticeChanged, this, &DockerView::syncAlert);
    // Signals only report later changes, so what the store already holds, a pending error
    // included, is taken over here.
    syncContent();
    syncAlert();
}

DockerView::~DockerView()
{
    // A page that goes away is no longer on screen.
    store_.setVisible(false);
}

QString DockerView::group(const Core::Container &container) { return container.project.value_or(standaloneGroup); }

QStringList DockerView::groups(const QList<Core::Container> &containers)
{
    QStringList names;
    for (const Core::Container &c : containers) {
        const QString g = group(c);
        if (!names.contains(g))
            names << g;
    }
    // The standalone group goes last and project names are ordered by plainLess. Testing a first
    // also makes the comparison of standalone with itself false, as a sort's ordering demands.
    std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        if (a == standaloneGroup)
            return false;
        return b == standaloneGroup || Core::Text::plainLess(a, b);
    });
    return names;
}

void DockerView::build()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kPagePadding, 0, kPagePadding, kPagePadding);
    column->setSpacing(10);

    auto *bar = new QHBoxLayout;
    bar->addStretch(1);
    refresh_ = Buttons::symbol(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"), this);
    refresh_->setText(QStringLiteral("Refresh"));
    refresh_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    connect(refresh_, &QToolButton::clicked, this, [this] { store_.refresh(true); });
    bar->addWidget(refresh_);
    column->addLayout(bar);

    pages_ = new QStackedWidget(this);
    column->addWidget(pages_, 1);

    unavailable_ = new ContentUnavailableView(QStringLiteral("shippingbox"));
    // Whether the button starts Docker or opens the download page is decided at the click, by the
    // same installed() that chose its caption in syncContent.
    connect(unavailable_, &ContentUnavailableView::actionTriggered, this, [this] {
        if (store_.installed())
            store_.startDockerApp();
        else
            ::openLink(this, downloadURL, openLink);
    });
    // The message is page 0 and the splitter added at the end is page 1. syncContent selects the
    // splitter by that index, so the order of the two calls matters.
    pages_->addWidget(unavailable_);

    auto *split = new QSplitter(Qt::Horizontal);
    split->setChildrenCollapsible(false);
    split->setHandleWidth(12);

    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("containerList"));
    list_->setAccessibleName(QStringLiteral("Containers"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setItemDelegate(new InsetRowDelegate(list_));
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setMouseTracking(true);
    list_->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);
    list_->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    // Both objects are needed: key presses arrive at the list itself, resizes of the visible area
    // at its viewport. eventFilter tells them apart.
    list_->installEventFilter(this);
    list_->viewport()->installEventFilter(this);
    // This signal also fires when the code changes the selection, which is why the handler checks
    // syncing_.
    connect(list_, &QListWidget::itemSelectionChanged, this, &DockerView::selectionChangedByUser);
    connect(list_, &QListWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QListWidgetItem *it = list_->itemAt(pos);
        if (!it)
            return;
        const QString key = it->data(Qt::UserRole).toString();
        if (!key.startsWith(kContainerPrefix))
            return;
        // The container is looked up anew, so the menu's verbs match the store's latest listing.
        // If it has gone in the meantime, no menu opens.
        const auto c = containerWithID(key.mid(kContainerPrefix.size()));
        if (!c)
            return;
        QMenu *menu = contextMenu(*c, this);
        // popup returns at once, so the menu cannot be deleted here; it deletes itself when it
        // closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(list_->viewport()->mapToGlobal(pos));
    });
    auto *listCard = glassCard(list_, 12);
    listCard->setMinimumWidth(kListMinWidth);
    split->addWidget(listCard);

    detailPages_ = new QStackedWidget;
    noSelection_ = new ContentUnavailableView(QStringLiteral("shippingbox"));
    noSelection_->setTitle(QStringLiteral("Select a container"));
    detailPages_->addWidget(noSelection_);
    auto *detailCard = glassCard(detailPages_, 12);
    detailCard->setMinimumWidth(kDetailMinWidth);
    split->addWidget(detailCard);
    // Extra width goes to the detail side when the window grows, and the list keeps its size.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({kListIdealWidth, 1000});
    pages_->addWidget(split);
}

QMessageBox *DockerView::alert() const { return alert_.data(); }

bool DockerView::showsUnavailable() const { return pages_->currentWidget() == unavailable_; }

ContainerDetail *DockerView::detail() const
{
    // syncDetail may keep an old pane while the placeholder is shown, so the pane counts only when
    // it is the current page.
    return detailPages_->currentWidget() == detail_.data() ? detail_.data() : nullptr;
}

void DockerView::syncContent()
{
    // Unknown availability (before the first refresh) shows the list.
    const bool unavailable = store_.available() == false && store_.brew().isEmpty();
    // The full-page message needs Docker to be known as down and no Homebrew services. If there
    // are services, the list stays so that they can be reached, and a status row says that Docker
    // is down.
    if (unavailable) {
        const bool installed = store_.installed();
        unavailable_->setTitle(installed ? QStringLiteral("Docker isn't running")
                                         : QStringLiteral("Docker isn't installed"));
        unavailable_->setDescription(
            installed ? QStringLiteral("Start Docker to see your containers and databases.")
                      : QStringLiteral("Install Docker Desktop, OrbStack or Colima to manage containers here."));
        unavailable_->setDetail(store_.refusal().value_or(QString()));
        unavailable_->setAction(installed ? QStringLiteral("Start Docker") : QStringLiteral("Get Docker Desktop"));
        pages_->setCurrentWidget(unavailable_);
    } else {
        pages_->setCurrentIndex(1);
    }
    // The list and detail are updated even while the message covers them, so they are current when
    // the page switches back.
    syncList();
    syncDetail();
}

QStringList DockerView::entryKeys() const
{
    QStringList keys;
    // Unknown availability adds no status row. Known down gives "status:down", and running without
    // containers gives "status:empty".
    if (store_.available().has_value() && (!*store_.available() || store_.containers().isEmpty()))
        keys << kStatusKey + (*store_.available() ? QStringLiteral(":empty") : QStringLiteral(":down"));
    const auto &containers = store_.containers();
    // The keys are in display order. With Docker down, container ab1 of project shop and service
    // redis, they are "status:down", "group:shop", "c:ab1", "brewHeader", "brew:redis".
    for (const QString &g : groups(containers)) {
        keys << kGroupPrefix + g;
        for (const Core::Container &c : containers) {
            if (group(c) == g)
                keys << kContainerPrefix + c.id;
        }
    }
    if (!store_.brew().isEmpty()) {
        keys << kBrewHeaderKey;
        for (const Core::BrewService &s : store_.brew())
            keys << kBrewPrefix + s.name;
    }
    return keys;
}

void DockerView::syncList()
{
    const QStringList keys = entryKeys();
    // Equal keys mean the same rows in the same order, so widgets, selection and scroll position
    // can stay. A container added, removed or moved to another group changes the keys and rebuilds
    // the list.
    if (keys != keys_) {
        rebuildList(keys);
        return;
    }
    // Same rows: each takes the newest copy of what it shows.
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem *it = list_->item(i);
        const QString key = it->data(Qt::UserRole).toString();
        QWidget *w = list_->itemWidget(it);
        // The casts below rely on makeRow having chosen the widget class by the same key. Group
        // headers need nothing here: their name is part of the key and they follow the busy set
        // themselves.
        if (key.startsWith(kContainerPrefix)) {
            if (const auto c = containerWithID(key.mid(kContainerPrefix.size())))
                static_cast<ContainerRow *>(w)->setContainer(*c);
        } else if (key.startsWith(kBrewPrefix)) {
            const QString name = key.mid(kBrewPrefix.size());
            for (const Core::BrewService &s : store_.brew()) {
                if (s.name == name)
                    static_cast<BrewRow *>(w)->setService(s);
            }
        } else if (key == kStatusKey + QStringLiteral(":down")) {
            static_cast<StatusRow *>(w)->refresh();
        }
    }
    // New text may need more or fewer lines, as with a longer refusal.
    updateRowHeights();
}

QWidget *DockerView::makeRow(const QString &key)
{
    if (key.startsWith(kContainerPrefix)) {
        // The keys come from the store's current list, so the container is normally found; an
        // empty one stands in if not, and the row still exists.
        const auto c = containerWithID(key.mid(kContainerPrefix.size()));
        return new ContainerRow(store_, c.value_or(Core::Container{}));
    }
    if (key.startsWith(kGroupPrefix))
        return new GroupHeader(store_, key.mid(kGroupPrefix.size()));
    if (key.startsWith(kBrewPrefix)) {
        const QString name = key.mid(kBrewPrefix.size());
        for (const Core::BrewService &s : store_.brew()) {
            if (s.name == name)
                return new BrewRow(store_, s);
        }
        return new QWidget;
    }
    if (key == kBrewHeaderKey) {
        auto *w = new QWidget;
        auto *row = new QHBoxLayout(w);
        row->setContentsMargins(0, 8, 0, 2);
        QFont font = SystemStyle::callout();
        font.setWeight(QFont::DemiBold);
        auto *title = DockerWidgets::plainLabel(QStringLiteral("Homebrew services"), font, w);
        w->setAccessibleName(title->text());
        SystemStyle::setSecondaryText(title);
        row->addWidget(title);
        row->addStretch(1);
        return w;
    }
    if (key == kStatusKey + QStringLiteral(":empty")) {
        auto *empty = new ContentUnavailableView(QStringLiteral("shippingbox"));
        empty->setTitle(QStringLiteral("No containers"));
        empty->setDescription(QStringLiteral("Containers you create with Docker or Compose show up here."));
        empty->setMinimumHeight(200);
        empty->setAccessibleName(QStringLiteral("No containers"));
        return empty;
    }
    // What is left is "status:down". A new kind of key needs its own branch above this line, or it
    // would get this row.
    return new StatusRow(store_);
}

void DockerView::rebuildList(const QStringList &keys)
{
    // clear() can change the selection, and without the flag selectionChangedByUser would wipe the
    // selected id from the store.
    syncing_ = true;
    // Read before clear(), which removes the rows and with them the scroll range.
    const int scrolled = list_->verticalScrollBar()->value();
    list_->clear();
    keys_ = keys;
    for (const QString &key : keys) {
        auto *it = new QListWidgetItem(list_);
        it->setData(Qt::UserRole, key);
        const bool container = key.startsWith(kContainerPrefix);
        // Headers, status and Homebrew rows stay enabled so their buttons and switches work, but
        // they cannot be selected.
        it->setFlags(container ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled);
        // Only containers are tagged for the selection.
        QWidget *row = makeRow(key);
        const bool header = key.startsWith(kGroupPrefix) || key == kBrewHeaderKey;
        row->setContentsMargins(header ? 8 : 12, 3, 12, 3);
        row->setAttribute(Qt::WA_TranslucentBackground);
        Accessible::describeItem(it, row);
        // The list takes ownership of the row widget, so the next clear() disposes of it along
        // with its item.
        list_->setItemWidget(it, row);
    }
    updateRowHeights();
    list_->verticalScrollBar()->setValue(scrolled);
    // syncSelection sets and clears the flag itself. It is a plain bool and does not nest, so the
    // call comes after this guard has ended.
    syncing_ = false;
    syncSelection();
}

void DockerView::updateRowHeights()
{
    // The floor of 360 (380 less 20) stops a viewport that has not been laid out yet from giving
    // wrapped text absurdly tall rows.
    const int width = std::max(list_->viewport()->width(), kListMinWidth - 20);
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem *it = list_->item(i);
        QWidget *w = list_->itemWidget(it);
        if (!w)
            continue;
        // A row with wrapped text needs its height for this width; the others use their size hint.
        // The minimum height then wins if larger, as with the 200 set for the "No containers" row.
        const int h = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
        const QSize hint(0, std::max(h, w->minimumHeight()));
        // Setting a size hint makes the list lay itself out again, so an unchanged one is left
        // alone.
        if (it->sizeHint() != hint)
            it->setSizeHint(hint);
    }
}

void DockerView::syncSelection()
{
    // The selection is copied from the store to the list here, and the flag keeps it from being
    // written back.
    syncing_ = true;
    QListWidgetItem *target = nullptr;
    if (const auto id = store_.selectedID())
        target = item(kContainerPrefix + *id);
    if (target) {
        list_->setCurrentItem(target);
        target->setSelected(true);
    } else {
        // The id stays in the store: the container may come back.
        list_->clearSelection();
    }
    syncing_ = false;
}

void DockerView::selectionChangedByUser()
{
    // Changes made by rebuildList and syncSelection end here; only the user's own go on to the
    // store.
    if (syncing_)
        return;
    const QList<QListWidgetItem *> chosen = list_->selectedItems();
    if (chosen.isEmpty()) {
        store_.setSelectedID(std::nullopt);
        return;
    }
    const QString key = chosen.first()->data(Qt::UserRole).toString();
    if (key.startsWith(kContainerPrefix))
        store_.setSelectedID(key.mid(kContainerPrefix.size()));
}

void DockerView::selectedIDChanged()
{
    // The list and the pane are brought in line first, so the right container is showing when its
    // logs are asked for. This runs when the id changes, not at each listing, so a routine refresh
    // does not reload the logs.
    syncSelection();
    syncDetail();
    // A new selection brings its logs; clearing it keeps the last ones.
    if (const auto c = selectedContainer())
        store_.loadLogs(*c);
}

void DockerView::syncDetail()
{
    const auto selected = selectedContainer();
    if (!selected) {
        detailPages_->setCurrentWidget(noSelection_);
        return;
    }
    // The same id keeps the pane and only updates it, which preserves its log view. Another
    // container gets a new pane.
    if (detail_ && detail_->container().id == selected->id) {
        detail_->setContainer(*selected);
    } else {
        if (detail_) {
            detailPages_->removeWidget(detail_);
            // removeWidget does not delete the pane. deleteLater waits for the event loop, so a
            // handler of the old pane that is still running can finish first.
            detail_->deleteLater();
        }
        detail_ = new ContainerDetail(store_, *selected);
        detailPages_->addWidget(detail_);
    }
    detailPages_->setCurrentWidget(detail_);
}

void DockerView::syncAlert()
{
    const auto &error = store_.error();
    const auto &notice = store_.notice();
    // With neither message left the box is only hidden, and the same one is used again for the
    // next message.
    if (!error && !notice) {
        if (alert_ && alert_->isVisible())
            alert_->hide();
        return;
    }
    // One alert for the page's life, shown again for each new message; a
    // failure goes first and a notice waits until it is dismissed.
    if (!alert_) {
        alert_ = new QMessageBox(this);
        alert_->setStandardButtons(QMessageBox::Ok);
        alert_->setTextFormat(Qt::PlainText);
        alert_->setWindowModality(Qt::WindowModal);
        // Any way of closing it counts as dismissing what it showed.
        connect(alert_, &QMessageBox::finished, this, [this] {
            // The flag tells which message was on screen, so closing the box clears that one and
            // leaves the other in the store. With both set, the error is cleared first, and its
            // change signal is what brings syncAlert back for the notice.
            if (alertShowsNotice_)
                store_.setNotice(std::nullopt);
            else
                store_.setError(std::nullopt);
        });
    }
    // An error wins over a notice: with both present this is false and the error's title, icon and
    // text are used.
    alertShowsNotice_ = !error;
    const QString &title = error ? failureTitle : noticeTitle;
    const QString &message = error ? *error : *notice;
    alert_->setIcon(error ? QMessageBox::Warning : QMessageBox::Information);
    alert_->setWindowTitle(title);
    alert_->setText(title);
    // This call is what makes Qt create the informative label, so the lookup below has to come
    // after it.
    alert_->setInformativeText(message);
    // The message comes from a tool: never markup, never a link.
    if (auto *label = alert_->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
        label->setText(message);
    }
    fitAlertTitle();
    // A box that is already open has just been given its new text. open() does not block, so the
    // store's signal handling carries on.
    if (!alert_->isVisible())
        alert_->open();
}

void DockerView::fitAlertTitle()
{
    // The box sizes itself to its message alone, and a short message left
    // the window manager too little width for the title, which it cut. The
    // box lays itself out anew as its parts change, so the width goes on the
    // title's label, which it keeps.
    auto *label = alert_->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    // The label is found by Qt's internal object name. If it is not there, the box simply keeps
    // its own width.
    if (!label)
        return;
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    // The width is measured from the window title, so syncAlert must set that before calling here.
    // Bold text is assumed, and titleBarRoom is added on top of the text's width.
    label->setMinimumWidth(QFontMetrics(font).horizontalAdvance(alert_->windowTitle()) + titleBarRoom);
}

std::optional<Core::Container> DockerView::containerWithID(const QString &id) const
{
    for (const Core::Container &c : store_.containers()) {
        if (c.id == id)
            return c;
    }
    return std::nullopt;
}

std::optional<Core::Container> DockerView::selectedContainer() const
{
    const auto id = store_.selectedID();
    // Empty both when nothing is selected and when the selected id is not in the current list, so
    // callers need only one check.
    return id ? containerWithID(*id) : std::nullopt;
}

QListWidgetItem *DockerView::item(const QString &key) const
{
    for (int i = 0; i < list_->count(); ++i) {
        if (list_->item(i)->data(Qt::UserRole).toString() == key)
            return list_->item(i);
    }
    return nullptr;
}

QWidget *DockerView::rowWidget(const QString &key) const
{
    // The bare word "status" stands for whichever status row is present, ":empty" or ":down".
    // Other keys must match in full.
    if (key == kStatusKey) {
        for (const QString &k : keys_) {
            if (k.startsWith(kStatusKey))
                return list_->itemWidget(item(k));
        }
        return nullptr;
    }
    QListWidgetItem *it = item(key);
    return it ? list_->itemWidget(it) : nullptr;
}

QMenu *DockerView::contextMenu(const Core::Container &container, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    DockerStore *store = &store_;
    // The actions capture this copy, so they still name the right container if the list is
    // refreshed while the menu is open.
    const Core::Container c = container;
    if (c.isRunning()) {
        menu->addAction(QStringLiteral("Stop"), menu, [store, c] { store->act(QStringLiteral("stop"), c); });
        menu->addAction(QStringLiteral("Restart"), menu, [store, c] { store->act(QStringLiteral("restart"), c); });
    } else {
        menu->addAction(QStringLiteral("Start"), menu, [store, c] { store->act(QStringLiteral("start"), c); });
    }
    for (quint16 port : c.hostPorts) {
        const QString url = QStringLiteral("http://localhost:") + QString::number(port);
        menu->addAction(QStringLiteral("Open localhost:") + QString::number(port), menu,
                        [this, url] { ::openLink(this, url, openLink); });
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("Copy ID"), menu, [id = c.id] {
        if (QClipboard *clipboard = QGuiApplication::clipboard()) {
            clipboard->clear();
            clipboard->setText(id);
        }
    });
    return menu;
}

void DockerView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The store learns that the page is visible before it is asked to refresh.
    store_.setVisible(true);
    store_.refresh(false);
}

void DockerView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    store_.setVisible(false);
}

bool DockerView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Space starts or stops the selected container. With a modifier held it is left to the
        // list.
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            const auto c = selectedContainer();
            if (!c)
                return false; // nothing selected: the key goes on
            store_.act(c->isRunning() ? QStringLiteral("stop") : QStringLiteral("start"), *c);
            // Returning true consumes the key, so the list does not also apply its own handling of
            // Space.
            return true;
        }
    }
    // A new width can change how text wraps, so the heights are worked out again. The event is not
    // consumed, and the viewport still gets it.
    if (watched == list_->viewport() && event->type() == QEvent::Resize)
        updateRowHeights();
    return QWidget::eventFilter(watched, event);
}
