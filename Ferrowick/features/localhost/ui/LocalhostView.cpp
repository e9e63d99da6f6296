/*
 * Shows the store's servers in a list beside a detail pane. Signals of the store run the sync
 * methods, which read it afresh; syncList and syncDetail rebuild their widgets only when the data
 * differs from the copies kept of what was last shown. What the user does goes into the store, and
 * the page follows through the signals that come back. Selection runs both ways, so syncing_ marks
 * changes the page itself makes to the list, and selectionChangedByUser ignores those. build must
 * come before any sync, since it makes the widgets they use.
 */
#include "Ferrowick/features/localhost/ui/LocalhostView.h"

#include "Ferrowick/features/localhost/LocalhostStore.h"
#include "Ferrowick/features/localhost/ui/PortDetail.h"
#include "Ferrowick/features/localhost/ui/PortRowView.h"
#include "Ferrowick/model/DesktopSession.h"
#include "Ferrowick/ui/Accessible.h"
#include "Ferrowick/ui/Buttons.h"
#include "Ferrowick/ui/CannotOpen.h"
#include "Ferrowick/ui/ContentUnavailableView.h"
#include "Ferrowick/ui/GlassCard.h"
#include "Ferrowick/ui/InsetRowDelegate.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kPagePadding = 22;
// Both cards and the handle fit the page of the smallest window (1000 less
// the sidebar and the page's padding: 728).
constexpr int kListMinWidth = 340;
constexpr int kListIdealWidth = 520;
// With the list's 340 and the handle's 12 this comes to 712, which leaves 16 of the 728 to spare.
constexpr int kDetailMinWidth = 360;

// These texts are both the labels of the context menu and the keys by which contextMenu picks the
// handler, so no two may be alike.
const QString kOpen = QStringLiteral("Open in Browser");
const QString kCopy = QStringLiteral("Copy URL");
const QString kShare = QStringLiteral("Share on LAN");
const QString kUnshare = QStringLiteral("Stop Sharing");
const QString kReveal = QStringLiteral("Show in File Manager");
const QString kStop = QStringLiteral("Stop");

} // namespace

LocalhostView::LocalhostView(LocalhostStore &store, std::function<void()> requestPass, QWidget *parent)
    : QWidget(parent), store_(store), requestPass_(std::move(requestPass))
{
    setObjectName(QStringLiteral("LocalhostView"));
    // A prompt already installed is kept. The one set here captures nothing of the page and looks
    // for the active window when it is asked, so it stays usable after the page is gone.
    if (!store.hasSharePrompt())
        store.setSharePrompt(
            [](quint16 port, const QString &who) { return confirmShare(QApplication::activeWindow(), port, who); });
    build();
    connect(&store, &LocalhostStore::rowsChanged, this, &LocalhostView::syncList);
    connect(&store, &LocalhostStore::sharedChanged, this, &LocalhostView::syncList);
    connect(&store, &LocalhostStore::lanIPChanged, this, &LocalhostView::syncDetail);
    connect(&store, &LocalhostStore::selectedIDChanged, this, [this] {
        syncSelection();
        syncDetail();
    });
    // This cannot go round in circles: toggled writes to the store and the store's signal comes
    // back here, but setChecked with the value the box already has emits nothing.
    connect(&store, &LocalhostStore::showSystemChanged, this, [this] { showSystem_->setChecked(store_.showSystem()); });
    connect(&store, &LocalhostStore::shareErrorChanged, this, &LocalhostView::syncAlert);
    connect(&store, &LocalhostStore::cannotOpen, this,
            [this](const QString &sentence, const QString &target) { tellCannotOpen(this, sentence, target); });
    // The signals tell only of later changes, so the present rows and an error already waiting are
    // taken up here.
    syncList();
    syncAlert();
}

bool LocalhostView::confirmShare(QWidget *parent, quint16 port, const QString &who)
{
    QMessageBox box(parent);
    box.setTextFormat(Qt::PlainText);
    box.setText(QStringLiteral("Share :") + QString::number(port) + QStringLiteral(" on the local network?"));
    box.setInformativeText(QStringLiteral("Anyone on this Wi-Fi or Ethernet network can reach ") + who +
                           QStringLiteral(" with no password, as if they were on this computer. Only share on "
                                          "networks you trust."));
    QPushButton *share = box.addButton(QStringLiteral("Share"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(share);
    // exec runs an event loop of its own: the caller waits for the answer, while timers and the
    // store's signals are still served.
    box.exec();
    // Anything but a press of Share counts as no, Escape and closing the box included. Share is
    // the default button, so Return agrees.
    return box.clickedButton() == share;
}

void LocalhostView::build()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kPagePadding, 0, kPagePadding, kPagePadding);
    column->setSpacing(10);

    auto *bar = new QHBoxLayout;
    bar->addStretch(1);
    showSystem_ = new QCheckBox(QStringLiteral("Show System Ports"), this);
    showSystem_->setChecked(store_.showSystem());
    showSystem_->setContentsMargins(8, 0, 8, 0);
    connect(showSystem_, &QCheckBox::toggled, this, [this](bool on) { store_.setShowSystem(on); });
    bar->addSpacing(8);
    bar->addWidget(showSystem_);
    bar->addSpacing(8);
    auto *refresh = Buttons::symbol(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"), this);
    refresh->setText(QStringLiteral("Refresh"));
    refresh->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // One forced pass per press: the ports and their health are probed again.
    connect(refresh, &QToolButton::clicked, this, [this] { requestPass_(); });
    refresh_ = refresh;
    bar->addWidget(refresh);
    column->addLayout(bar);

    auto *split = new QSplitter(Qt::Horizontal, this);
    // The cards cannot be dragged shut, so their minimum widths hold wherever the handle is moved.
    split->setChildrenCollapsible(false);
    split->setHandleWidth(12);

    listPages_ = new QStackedWidget;
    list_ = new QListWidget;
    list_->setObjectName(QStringLiteral("serverList"));
    list_->setAccessibleName(QStringLiteral("Local servers"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setItemDelegate(new InsetRowDelegate(list_));
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    list_->setMouseTracking(true);
    list_->viewport()->setAutoFillBackground(false);
    list_->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    // Lets eventFilter see a key before the list acts on it.
    list_->installEventFilter(this);
    connect(list_, &QListWidget::itemSelectionChanged, this, &LocalhostView::selectionChangedByUser);
    connect(list_, &QListWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        QListWidgetItem *it = list_->itemAt(pos);
        // The empty space below the last row has no item and so no menu.
        if (!it)
            return;
        // The cast relies on syncList, which gives each item a PortRowView as its widget.
        auto *view = static_cast<PortRowView *>(list_->itemWidget(it));
        QMenu *menu = contextMenu(view->row(), this);
        // popup returns at once, so the menu has to delete itself on closing. Otherwise each right
        // click would leave one more menu owned by the page.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(list_->viewport()->mapToGlobal(pos));
    });
    empty_ = new ContentUnavailableView(QStringLiteral("network.slash"));
    empty_->setTitle(QStringLiteral("No local servers"));
    empty_->setDescription(QStringLiteral("Start a dev server and it will show up here within a few seconds."));
    listPages_->addWidget(empty_);
    listPages_->addWidget(list_);
    auto *listCard = glassCard(listPages_, 12);
    listCard->setMinimumWidth(kListMinWidth);
    split->addWidget(listCard);

    detailPages_ = new QStackedWidget;
    noSelection_ = new ContentUnavailableView(QStringLiteral("sidebar.right"));
    noSelection_->setTitle(QStringLiteral("Select a port"));
    detailPages_->addWidget(noSelection_);
    auto *detailCard = glassCard(detailPages_, 12);
    detailCard->setMinimumWidth(kDetailMinWidth);
    split->addWidget(detailCard);
    // When the window grows, the added width goes to the detail pane and the list keeps its own.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({kListIdealWidth, 1000});
    column->addWidget(split, 1);
}

void LocalhostView::syncList()
{
    const LocalhostStore &store = store_;
    const QList<PortRow> &rows = store.currentRows();
    // A signal that changes neither rows nor shares leaves the items alone. The shares are
    // compared too because each row view is built with its shared state.
    if (rows != shownRows_ || store.shared() != shownShares_) {
        // clear drops the selection and the list reports that. Without the flag the report would
        // be taken for the user's and erase the selected id in the store.
        syncing_ = true;
        // Read before clear, which sends the list back to its top, and put back once the new rows
        // are in.
        const int scrolled = list_->verticalScrollBar()->value();
        list_->clear();
        for (const PortRow &row : rows) {
            auto *it = new QListWidgetItem(list_);
            it->setData(Qt::UserRole, row.id());
            auto *view = new PortRowView(row, store.shared().contains(row.port.port));
            view->setContentsMargins(12, 0, 12, 0);
            view->setAttribute(Qt::WA_TranslucentBackground);
            // The list takes an item's height from its size hint, not from the widget set on it,
            // so the view's height is handed over here.
            it->setSizeHint(QSize(0, view->sizeHint().height()));
            Accessible::describeItem(it, view);
            list_->setItemWidget(it, view);
        }
        list_->verticalScrollBar()->setValue(scrolled);
        shownRows_ = rows;
        shownShares_ = store.shared();
        syncing_ = false;
        // The new items start unselected, so the store's selection is applied again. This comes
        // after the flag is lowered because syncSelection raises and lowers it itself.
        syncSelection();
    }
    listPages_->setCurrentWidget(rows.isEmpty() ? static_cast<QWidget *>(empty_) : list_);
    // Runs even when the list was left as it was; syncDetail decides for itself whether the pane
    // is out of date.
    syncDetail();
}

void LocalhostView::syncSelection()
{
    // Keeps selectionChangedByUser out of this. Clearing the list below for a server that is not
    // there would otherwise clear the id in the store as well.
    syncing_ = true;
    QListWidgetItem *target = nullptr;
    if (const auto &id = store_.selectedID()) {
        for (int i = 0; i < list_->count() && !target; ++i) {
            if (list_->item(i)->data(Qt::UserRole).toString() == *id)
                target = list_->item(i);
        }
    }
    if (target) {
        list_->setCurrentItem(target);
        target->setSelected(true);
    } else {
        // The id stays in the store: the server may come back.
        list_->clearSelection();
    }
    syncing_ = false;
}

void LocalhostView::selectionChangedByUser()
{
    if (syncing_)
        return;
    const QList<QListWidgetItem *> chosen = list_->selectedItems();
    // An empty selection is stored as no id. The store's selectedIDChanged then brings the detail
    // pane into line.
    store_.setSelectedID(chosen.isEmpty() ? std::nullopt
                                          : std::optional(chosen.first()->data(Qt::UserRole).toString()));
}

std::optional<PortRow> LocalhostView::selectedRow() const
{
    // Nothing is returned in two cases: no id is selected, or the id belongs to no current row.
    // The row is a copy, so a caller may hold it while the store replaces its list.
    const auto &id = store_.selectedID();
    if (!id)
        return std::nullopt;
    for (const PortRow &row : store_.currentRows()) {
        if (row.id() == *id)
            return row;
    }
    return std::nullopt;
}

void LocalhostView::syncDetail()
{
    const LocalhostStore &store = store_;
    const std::optional<PortRow> row = selectedRow();
    if (!row) {
        // The old pane stays in the stack, hidden. Forgetting its row makes the comparison below
        // fail when the server comes back, so the pane is then built anew even if the row is the
        // same as before.
        detailRow_.reset();
        detailPages_->setCurrentWidget(noSelection_);
        return;
    }
    // value() gives 0 for a port that is not in the map, so contains is asked first to keep "not
    // shared" apart from a stored value.
    const std::optional<quint16> share =
        store.shared().contains(row->port.port) ? std::optional(store.shared().value(row->port.port)) : std::nullopt;
    // The pane is a view of the row and the share: built again when either
    // changes, and for a server on all interfaces, whose LAN address is
    // looked up afresh, when the store looks it up.
    if (!detail_ || detailRow_ != row || detailShare_ != share || detailLan_ != store.lanIP()) {
        if (detail_) {
            // removeWidget takes the pane out of the stack without deleting it. deleteLater waits
            // for the event loop, so a call that began in one of the pane's own handlers can still
            // return to it.
            detailPages_->removeWidget(detail_);
            detail_->deleteLater();
        }
        detail_ = new PortDetail(store_, *row);
        detailPages_->addWidget(detail_);
        // These three copies are what the next call compares with. They are set together with the
        // pane, or it would be rebuilt on each signal or left out of date.
        detailRow_ = row;
        detailShare_ = share;
        detailLan_ = store.lanIP();
    }
    detailPages_->setCurrentWidget(detail_);
}

PortDetail *LocalhostView::detail() const
{
    // detail_ may still hold a pane while "Select a port" is showing, so the pane counts only when
    // it is the current page.
    return detailPages_->currentWidget() == detail_.data() ? detail_.data() : nullptr;
}

QList<PortRowView *> LocalhostView::rowViews() const
{
    QList<PortRowView *> views;
    // The views come in list order, one for each item.
    for (int i = 0; i < list_->count(); ++i)
        views << static_cast<PortRowView *>(list_->itemWidget(list_->item(i)));
    return views;
}

bool LocalhostView::showsEmptyList() const { return listPages_->currentWidget() == empty_; }

void LocalhostView::syncAlert()
{
    const auto &error = store_.shareError();
    if (!error) {
        // Also reached when the user closes the box: finished clears the error, and the store's
        // signal leads back here. The box is hidden by then, so nothing more happens.
        if (alert_ && alert_->isVisible())
            alert_->hide();
        return;
    }
    // Made at the first error and used again for later ones, so finished is connected once.
    if (!alert_) {
        alert_ = new QMessageBox(QMessageBox::Warning, QStringLiteral("Couldn't share on LAN"), QString(),
                                 QMessageBox::Ok, this);
        alert_->setTextFormat(Qt::PlainText);
        alert_->setWindowModality(Qt::WindowModal);
        // Any way of closing it clears the message.
        connect(alert_, &QMessageBox::finished, this, [this] { store_.setShareError(std::nullopt); });
    }
    alert_->setText(QStringLiteral("Couldn't share on LAN"));
    alert_->setInformativeText(*error);
    // QMessageBox offers no format setting for this inner label, so it is looked up by its object
    // name, after setInformativeText has made it. As plain text, a "<" in the error is shown and
    // not read as markup. If no such label is found, the text set above stands.
    if (auto *label = alert_->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
        label->setText(*error);
    }
    // An error that arrives while the box is up only changes its text. open does not block as exec
    // does, so the page goes on following the store.
    if (!alert_->isVisible())
        alert_->open();
}

QStringList LocalhostView::menuItems(const PortRow &row, bool shared)
{
    // An empty string stands for a separator. A shared loopback server with a known folder gives
    // Open in Browser, Copy URL, Stop Sharing, Show in File Manager, the separator and Stop. One
    // that listens beyond loopback gets neither share item.
    QStringList items{kOpen, kCopy};
    if (row.port.loopbackOnly)
        items << (shared ? kUnshare : kShare);
    if (row.process && row.process->cwd)
        items << kReveal;
    // A part of the desktop session is marked instead of offered Stop.
    items << QString() << (row.sessionPart ? DesktopSession::mark() : kStop);
    return items;
}

QMenu *LocalhostView::contextMenu(const PortRow &row, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    // The handlers hold this guarded pointer and copies of the port or row, because the rows, and
    // even the store, may change or go while the menu is open.
    QPointer<LocalhostStore> store(&store_);
    const quint16 port = row.port.port;
    // Each text from menuItems is matched to a branch below. One without a branch would be left
    // out with no sign of it, so a new item has to be added in both places.
    for (const QString &item : menuItems(row, store->shared().contains(port))) {
        if (item.isEmpty()) {
            menu->addSeparator();
        } else if (item == kOpen) {
            menu->addAction(item, menu, [store, port] {
                if (store)
                    store->open(port);
            });
        } else if (item == kCopy) {
            menu->addAction(item, menu, [store, port] {
                if (store)
                    store->copyURL(port);
            });
        } else if (item == kShare || item == kUnshare) {
            // Both labels make the same call and pass no direction; the label only tells what held
            // when the menu was built.
            menu->addAction(item, menu, [store, port, row] {
                if (store)
                    store->toggleShare(port, row);
            });
        } else if (item == kReveal) {
            // The callback has its own guarded pointer to the page and checks it, so an answer
            // that comes after the page has gone is dropped.
            menu->addAction(item, menu, [this, store, row] {
                if (store)
                    store->revealFolder(row, [page = QPointer<QWidget>(this)](const QString &folder) {
                        if (page)
                            tellCannotOpen(page, noFileManagerSentence, folder);
                    });
            });
        } else if (item == DesktopSession::mark()) {
            // Shown as a disabled entry with no handler, so it explains why Stop is absent but
            // cannot be chosen.
            menu->addAction(item)->setEnabled(false);
        } else if (item == kStop) {
            QAction *stop = menu->addAction(item, menu, [store, row] {
                if (store)
                    store->stop(row);
            });
            stop->setObjectName(QStringLiteral("destructive"));
        }
    }
    return menu;
}

bool LocalhostView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == list_ && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            // Looked up in the store rather than in the list, so a selected id whose server has
            // gone opens nothing.
            const std::optional<PortRow> row = selectedRow();
            if (!row)
                return false; // nothing selected: the key goes on
            // Returning true after this ends the key press here, and the list does not handle it a
            // second time.
            store_.open(row->port.port);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
