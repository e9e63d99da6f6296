/*
 * Lists the installed applications and, for a chosen one, shows what would go with it before
 * anything is removed. The list is a model, a delegate that paints its rows and a widget with
 * search and sorting; the pane switches between it and the review by whether the store holds a
 * plan. A click on a row, a drop or Cancel only calls the store, and the widgets then follow its
 * signals. An uninstall runs in a fixed order: a plan, a question worded from that plan, and on a
 * yes the store's uninstall.
 */
#include "Ferrowick/features/clean/ui/UninstallPane.h"

#include "Core/Text.h"
#include "Ferrowick/features/clean/HomePath.h"
#include "Ferrowick/features/clean/UninstallStore.h"
#include "Ferrowick/features/clean/ui/CleanWidgets.h"
#include "Ferrowick/ui/AppIcon.h"
#include "Ferrowick/ui/Buttons.h"
#include "Ferrowick/ui/ClearScrollArea.h"
#include "Ferrowick/ui/ContentUnavailableView.h"
#include "Ferrowick/ui/ElidedLabel.h"
#include "Ferrowick/ui/SegmentedControl.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"
#include "Format/Format.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using Mode = CleanSection::Mode;

void AppListModel::setApps(const QList<FileScanner::InstalledApp> &apps)
{
    // AppList::refresh calls this for any change it hears of, so an equal list must not disturb
    // the view.
    if (apps == apps_)
        return;
    // Sizes arrive one application at a time: the same rows in the same
    // order only need repainting.
    const bool sameRows =
        apps.size() == apps_.size() && std::equal(apps.cbegin(), apps.cend(), apps_.cbegin(),
                                                  [](const auto &a, const auto &b) { return a.path == b.path; });
    if (sameRows) {
        apps_ = apps;
        // Neither list can be empty here, as two empty ones are equal and returned above; the last
        // index is therefore a real row. With three applications, rows 0 to 2 are repainted and
        // the scroll position stays.
        emit dataChanged(index(0), index(int(apps_.size()) - 1));
        return;
    }
    // A row added, gone or moved takes a full reset. apps_ must change between the two calls, so
    // that the view never reads rows that no longer match its count.
    beginResetModel();
    apps_ = apps;
    endResetModel();
}

// A flat list: rows have no children, so a valid parent counts none.
int AppListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(apps_.size()); }

QVariant AppListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= apps_.size())
        return {};
    const FileScanner::InstalledApp &a = apps_[index.row()];
    switch (role) {
    case Qt::DisplayRole: return Core::Text::displayable(a.name);
    case Qt::ToolTipRole: return QStringLiteral("Uninstall ") + Core::Text::displayable(a.name);
    // The path stays as it is, unlike the name, because a click hands it back to the store.
    case PathRole: return a.path;
    case BundleRole: return a.bundleID;
    case VersionRole: return a.version;
    // A size of 0 may mean empty or not measured yet; MeasuredRole tells the two apart, and paint
    // asks it first.
    case SizeRole: return a.size.value_or(0);
    case MeasuredRole: return a.size.has_value();
    default: return {};
    }
}

QSize AppRow::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The same height for each row, which the list relies on through setUniformItemSizes.
    return QSize(option.rect.width(), height);
}

void AppRow::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QPalette &pal = option.palette;
    // The row is laid out from its right edge inwards: symbol, size, version, and what remains
    // goes to the name. In a row 700 wide starting at 0, the inner part runs from 26 to 673, the
    // symbol starts at 657 and the size at 565, and the name, with no version, gets 481 from 72
    // on.
    const QRect r = option.rect.adjusted(20, 0, -20, 0);
    const bool hovering = option.state & QStyle::State_MouseOver;
    // The view paints its rows with one painter, so the fonts, pens and hints set here must be
    // undone by the restore at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (hovering)
        p->fillPath(Theme::roundedRect(QRectF(r), 8), Theme::withOpacity(Theme::primary(pal), 0.05));
    p->setPen(Theme::withOpacity(Theme::primary(pal), 0.08));
    p->drawLine(r.left() + 46, option.rect.bottom(), r.right(), option.rect.bottom());

    const QRect inner = r.adjusted(6, 8, -6, -8);
    AppIcon::icon(index.data(AppListModel::PathRole).toString())
        .paint(p, QRect(inner.left(), inner.center().y() - 17, 34, 34));
    // Only a picture: a click on it is a click on the row, and turning red under the pointer is
    // its sole reaction.
    const QRect trash(inner.right() - 16, inner.center().y() - 8, 16, 16);
    const QColor trashColour = hovering ? Theme::rgb(226, 92, 92) : pal.color(QPalette::Highlight);
    // The symbol is drawn at the screen's pixel ratio, or it would be blurred on a dense display.
    const qreal dpr = p->device() ? p->device()->devicePixelRatioF() : 1.0;
    p->drawPixmap(trash, Theme::symbol(QStringLiteral("trash"), trashColour, 16, dpr));
    const QRect size(trash.left() - 12 - 80, inner.top(), 80, inner.height());
    if (index.data(AppListModel::MeasuredRole).toBool()) {
        p->setFont(Theme::font(13));
        p->setPen(Theme::secondary(pal));
        p->drawText(size, Qt::AlignRight | Qt::AlignVCenter,
                    byteString(index.data(AppListModel::SizeRole).toULongLong()));
    } else {
        // A small spinner's arc, still: sizes arrive within moments.
        p->setPen(QPen(Theme::secondary(pal), 1.5));
        // Qt counts angles in sixteenths of a degree, anticlockwise from three o'clock: the arc
        // starts at the top and covers three quarters of the circle.
        p->drawArc(QRectF(size.right() - 12, size.center().y() - 6, 12, 12), 90 * 16, 270 * 16);
    }
    int right = size.left() - 12;
    if (const QString version = index.data(AppListModel::VersionRole).toString(); !version.isEmpty()) {
        p->setFont(SystemStyle::caption());
        const QString text = QStringLiteral("v") + version;
        const int w = QFontMetrics(p->font()).horizontalAdvance(text);
        p->setPen(Theme::withOpacity(Theme::secondary(pal), 0.7));
        p->drawText(QRect(right - w, inner.top(), w, inner.height()), Qt::AlignRight | Qt::AlignVCenter, text);
        // The name gives way only when there is a version: a text 40 wide moves its right limit in
        // by 52.
        right -= w + 12;
    }
    // The clamp keeps the width from turning negative when the row is too narrow for the columns
    // to its right.
    const int x = inner.left() + 34 + 12, width = std::max(0, right - x);
    const QFont nameFont = Theme::font(14, QFont::Medium), idFont = SystemStyle::caption();
    const int nameH = QFontMetrics(nameFont).height(), idH = QFontMetrics(idFont).height();
    // Both lines are centred as one block: heights of 18 and 14 with the gap of 2 make 34, so the
    // name starts 17 above the middle.
    const int top = inner.center().y() - (nameH + 2 + idH) / 2;
    p->setFont(nameFont);
    p->setPen(Theme::primary(pal));
    p->drawText(QRect(x, top, width, nameH), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(nameFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
    p->setFont(idFont);
    p->setPen(Theme::secondary(pal));
    // Cut in the middle, so that both ends of the identifier can still be read; the name above
    // loses its end instead.
    p->drawText(
        QRect(x, top + nameH + 2, width, idH), Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(idFont).elidedText(index.data(AppListModel::BundleRole).toString(), Qt::ElideMiddle, width));
    p->restore();
}

// ---------------------------------------------------------------------------

AppList::AppList(UninstallStore &store, CleanSection &section, QWidget *parent)
    : QWidget(parent), store_(store), section_(section)
{
    setObjectName(QStringLiteral("AppList"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(20, 10, 20, 10);
    bar->setSpacing(10);
    search_ = new QLineEdit(this);
    search_->setPlaceholderText(QStringLiteral("Search apps"));
    search_->setClearButtonEnabled(false);
    SystemStyle::followPalette(search_, [](QWidget *w) {
        auto *field = static_cast<QLineEdit *>(w);
        // The icon is a pixmap in a fixed colour and is made anew for the palette. The former
        // action goes first, or icons would pile up. This takes out every action the field has, so
        // one added elsewhere would be lost too. The list is a copy, since removing changes the
        // original.
        const auto actions = field->actions();
        for (QAction *a : actions)
            field->removeAction(a);
        field->addAction(QIcon(Theme::symbol(QStringLiteral("magnifyingglass"), Theme::secondary(w->palette()), 14,
                                             w->devicePixelRatioF())),
                         QLineEdit::LeadingPosition);
    });
    search_->setText(store_.appQuery());
    bar->addWidget(search_, 1);
    // The keys "name" and "size" are used again in the chosen handler and in refresh, and must be
    // the same in all three places.
    sort_ = new SegmentedControl(
        {{QStringLiteral("name"), QStringLiteral("Name")}, {QStringLiteral("size"), QStringLiteral("Size")}}, this);
    sort_->setAccessibleName(QStringLiteral("Sort by"));
    bar->addWidget(sort_);
    count_ = CleanWidgets::secondaryLabel({}, SystemStyle::callout(), this);
    bar->addWidget(count_);
    rescan_ = Buttons::symbol(QStringLiteral("arrow.clockwise"), QStringLiteral("Rescan applications"), this,
                              &Theme::secondary);
    bar->addWidget(rescan_);
    choose_ = new QPushButton(QStringLiteral("Choose App…"), this);
    bar->addWidget(choose_);
    outer->addLayout(bar);

    stack_ = new QStackedWidget(this);
    list_ = new QListView(stack_);
    list_->setUniformItemSizes(true);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A row works as a button: clicked still fires, but no row stays marked afterwards.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setMouseTracking(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setCursor(Qt::PointingHandCursor);
    model_ = new AppListModel(this);
    list_->setModel(model_);
    // setItemDelegate doesn't take ownership, so having the list as its parent is what gets the
    // delegate deleted.
    list_->setItemDelegate(new AppRow(list_));
    stack_->addWidget(list_);
    empty_ = new ContentUnavailableView(QStringLiteral("magnifyingglass"), {}, {}, stack_);
    stack_->addWidget(empty_);
    progress_ = new QWidget(stack_);
    auto *pl = new QVBoxLayout(progress_);
    pl->addStretch(1);
    auto *busy = new QProgressBar(progress_);
    // An empty range makes Qt show a bar that moves without a percentage, as there is no count to
    // show.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedWidth(180);
    pl->addWidget(busy, 0, Qt::AlignHCenter);
    progressText_ = CleanWidgets::secondaryLabel({}, SystemStyle::body(), progress_);
    pl->addWidget(progressText_, 0, Qt::AlignHCenter);
    pl->addStretch(1);
    stack_->addWidget(progress_);
    outer->addWidget(stack_, 1);

    auto *hint =
        new QLabel(QStringLiteral("Drop any app here, or click one to see what Ferrowick will remove with it."), this);
    hint->setFont(SystemStyle::caption());
    SystemStyle::setTextTone(hint, [](const QPalette &p) { return Theme::withOpacity(Theme::secondary(p), 0.7); });
    hint->setContentsMargins(8, 8, 8, 8);
    outer->addWidget(hint, 0, Qt::AlignHCenter);

    // textEdited comes only from the user's typing, not from setText, so refresh writing the
    // store's query back doesn't set off another change.
    connect(search_, &QLineEdit::textEdited, &store_, &UninstallStore::setAppQuery);
    connect(sort_, &SegmentedControl::chosen, &store_,
            [this](const QString &v) { store_.setAppsBySize(v == QStringLiteral("size")); });
    connect(rescan_, &QAbstractButton::clicked, &store_, [this] { store_.loadApps(); });
    connect(choose_, &QPushButton::clicked, &store_, [this] { store_.chooseApp(); });
    // The path is read from the clicked row itself. A row number would be wrong in the store's
    // full list once a search has narrowed what is shown.
    connect(list_, &QListView::clicked, this,
            [this](const QModelIndex &index) { store_.planUninstall(index.data(AppListModel::PathRole).toString()); });
    for (auto signal :
         {&UninstallStore::appsChanged, &UninstallStore::appQueryChanged, &UninstallStore::appsBySizeChanged})
        connect(&store_, signal, this, &AppList::refresh);
    // Finding leftovers shows only in the section's busy mode, which the store's signals above
    // don't report.
    connect(&section_, &CleanSection::busyChanged, this, &AppList::refresh);
    refresh();
}

QString AppList::noMatchTitle(const QString &query)
{
    // Without a query the search cannot be the cause, so the title speaks of the applications
    // themselves.
    if (query.isEmpty())
        return QStringLiteral("No applications found");
    return QStringLiteral("No apps match “") + query + QStringLiteral("”");
}

QString AppList::progressText() const { return progressText_->text(); }
bool AppList::showsList() const { return stack_->currentWidget() == list_; }
bool AppList::showsProgress() const { return stack_->currentWidget() == progress_; }

void AppList::refresh()
{
    // Written only when it differs: setText puts the cursor at the end, which would disturb
    // someone typing in the middle.
    if (search_->text() != store_.appQuery())
        search_->setText(store_.appQuery());
    sort_->setValue(store_.appsBySize() ? QStringLiteral("size") : QStringLiteral("name"));
    const auto &apps = store_.apps();
    // No list yet is not the same as an empty list: the first hides the count, the second shows "0
    // apps". The count is of the whole list, not of what the search leaves.
    count_->setVisible(apps.has_value());
    if (apps)
        count_->setText(QString::number(apps->size()) +
                        (apps->size() == 1 ? QStringLiteral(" app") : QStringLiteral(" apps")));
    // The progress page stands for two waits: no list yet, or a list while the section is busy
    // with an uninstall. In both the model is left as it was, and the text below tells them apart.
    if (apps && section_.busy() != Mode::uninstall) {
        const QList<FileScanner::InstalledApp> shown = store_.filteredApps();
        model_->setApps(shown);
        if (shown.isEmpty()) {
            empty_->setTitle(noMatchTitle(store_.appQuery()));
            stack_->setCurrentWidget(empty_);
        } else {
            stack_->setCurrentWidget(list_);
        }
        return;
    }
    progressText_->setText(apps ? QStringLiteral("Finding leftovers…") : QStringLiteral("Scanning your applications…"));
    stack_->setCurrentWidget(progress_);
}

// ---------------------------------------------------------------------------

UninstallPane::UninstallPane(UninstallStore &store, CleanSection &section, CleanActions actions, QWidget *parent)
    : QWidget(parent), store_(store), section_(section), actions_(std::move(actions))
{
    setObjectName(QStringLiteral("UninstallPane"));
    setAcceptDrops(true);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    stack_ = new QStackedWidget(this);
    outer->addWidget(stack_);
    list_ = new AppList(store_, section_, stack_);
    stack_->addWidget(list_);

    review_ = new QWidget(stack_);
    auto *rl = new QVBoxLayout(review_);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(0);
    auto *content = new QWidget;
    reviewLayout_ = new QVBoxLayout(content);
    reviewLayout_->setContentsMargins(20, 16, 20, 16);
    reviewLayout_->setSpacing(8);
    rl->addWidget(new ClearScrollArea(content, review_), 1);
    auto *line = new QFrame(review_);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    rl->addWidget(line);
    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(12, 12, 12, 12);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), review_);
    footer->addWidget(cancel_);
    footer->addStretch(1);
    running_ = new QLabel(QStringLiteral("● Running"), review_);
    running_->setFont(Theme::font(10, QFont::DemiBold));
    SystemStyle::setTextTone(running_,
                             [](const QPalette &p) { return SystemStyle::colour(SystemStyle::Colour::green, p); });
    footer->addWidget(running_);
    main_ = new QPushButton(review_);
    CleanWidgets::makeDestructive(main_);
    footer->addWidget(main_);
    rl->addLayout(footer);
    stack_->addWidget(review_);
    // A child of the pane outside any layout, so it can cover both pages. resizeEvent has to keep
    // its size right.
    overlay_ = new DropOverlay(this);

    connect(cancel_, &QPushButton::clicked, &store_, &UninstallStore::cancelPlan);
    connect(main_, &QPushButton::clicked, this, &UninstallPane::askToUninstall);
    connect(&store_, &UninstallStore::planChanged, this, &UninstallPane::refresh);
    // A quit that timed out changes the main button's title and the question, so the review is
    // refreshed for it as well.
    connect(&store_, &UninstallStore::quitTimedOutChanged, this, &UninstallPane::refresh);
    refresh();
}

void UninstallPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first showing loads the list; an empty list counts as loaded, and later scans come
    // from the Rescan button.
    if (!store_.apps())
        store_.loadApps();
    // Nothing connected here tells when the application is opened or quits, so being shown is a
    // chance to bring the running mark up to date.
    refresh();
}

std::optional<QString> UninstallPane::droppedApp(const QList<QUrl> &urls)
{
    // The first fitting file wins and the rest are ignored: notes.txt, a.desktop and b.AppImage
    // give a.desktop. Only the part after the last dot counts, so tool-1.2.AppImage fits too.
    for (const QUrl &url : urls) {
        if (!url.isLocalFile())
            continue;
        const QString suffix = QFileInfo(url.toLocalFile()).suffix();
        if (suffix == QStringLiteral("desktop") || suffix == QStringLiteral("AppImage"))
            return url.toLocalFile();
    }
    return std::nullopt;
}

QString UninstallPane::countSentence(const FileScanner::UninstallPlan &plan)
{
    // One more than the leftovers, for the application itself. None gives "1 item moves to the
    // Trash.", two give "3 items move to the Trash.": the verb drops its "s" where the noun gains
    // one.
    const qsizetype n = plan.residuals.size() + 1;
    const bool residuals = !plan.residuals.isEmpty();
    return QString::number(n) + QStringLiteral(" item") + (residuals ? QStringLiteral("s") : QString()) +
           QStringLiteral(" move") + (residuals ? QString() : QStringLiteral("s")) + QStringLiteral(" to the Trash.");
}

QString UninstallPane::agentNote(qsizetype agents)
{
    // One gives "1 background agent will be unloaded first."; buildReview never passes 0, as it
    // leaves the note out then.
    return QString::number(agents) + QStringLiteral(" background agent") +
           (agents == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" will be unloaded first.");
}

bool UninstallPane::reviewing() const { return stack_->currentWidget() == review_; }

bool UninstallPane::running() const
{
    const auto &plan = store_.plan();
    // False without a plan or without a hook. It asks afresh on each call, so confirmation() goes
    // by the state at the moment of the question.
    return plan && actions_.isRunning && actions_.isRunning(plan->bundleID);
}

QString UninstallPane::mainButtonTitle() const
{
    // Tested before running(), since an application that didn't quit in time may well still be
    // running, and the plain quit title would then hide that the next step is forced.
    // confirmation() keeps the same order.
    if (store_.quitTimedOut())
        return QStringLiteral("Force Quit & Uninstall");
    if (running())
        return QStringLiteral("Quit & Uninstall");
    return QStringLiteral("Uninstall ") + (store_.plan() ? Core::Text::displayable(store_.plan()->name) : QString());
}

Confirmation UninstallPane::confirmation() const
{
    const auto &plan = store_.plan();
    if (!plan)
        return {};
    // Both are read once, so that the warning and the button's text cannot contradict each other.
    const bool timedOut = store_.quitTimedOut(), isRunning = running();
    const QString name = Core::Text::displayable(plan->name);
    QString prefix;
    if (timedOut)
        prefix = name + QStringLiteral(" is force quit — unsaved changes will be lost. ");
    else if (isRunning)
        prefix = name + QStringLiteral(" is open and will be quit first. ");
    const QString action = timedOut    ? QStringLiteral("Force Quit & Move to Trash")
                           : isRunning ? QStringLiteral("Quit & Move to Trash")
                                       : QStringLiteral("Move to Trash");
    // For an open application with two leftovers the message says that it is open and will be quit
    // first, then "3 items move to the Trash.", and the button reads "Quit & Move to Trash".
    return {QStringLiteral("Uninstall ") + name + u'?', prefix + countSentence(*plan), action};
}

// A null note means that the present review has none.
QString UninstallPane::agentNoteText() const { return agentNote_ ? agentNote_->text() : QString(); }
QString UninstallPane::packagedNoteText() const { return packagedNote_ ? packagedNote_->text() : QString(); }

void UninstallPane::refresh()
{
    // The plan alone decides the page. buildReview and the lines after it read the plan unchecked,
    // so this return must come first.
    if (!store_.plan()) {
        stack_->setCurrentWidget(list_);
        return;
    }
    buildReview();
    // An application with a removal command of its own is not uninstalled from here, so there is
    // no button to press.
    main_->setVisible(store_.plan()->removeCommand.isEmpty());
    running_->setVisible(running());
    // "Quit & Uninstall", or an application's name with "&" in it, is meant
    // literally: a single "&" would underline the next letter instead.
    main_->setText(Core::Text::literalMnemonic(mainButtonTitle()));
    stack_->setCurrentWidget(review_);
}

namespace {

// Empties a layout: its widgets and those of the layouts nested in it, which
// would otherwise stay on screen under the next review.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // deleteLater waits for the event loop; hiding takes the widget off the screen at
            // once.
            w->hide();
            w->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            // A nested layout is its own item, so it has to be emptied before the delete below
            // frees it. For a widget the item is only a wrapper, and a stretch has neither.
            clearLayout(inner);
        }
        delete item;
    }
}

} // namespace

void UninstallPane::buildReview()
{
    clearLayout(reviewLayout_);
    // These go with the layout: the lists describe its old rows, and the notes would point at
    // widgets about to be deleted.
    reviewRows_.clear();
    reviewKinds_.clear();
    agentNote_ = nullptr;
    packagedNote_ = nullptr;
    const FileScanner::UninstallPlan &plan = *store_.plan();
    QWidget *content = reviewLayout_->parentWidget();

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *icon = new AppIcon(plan.appPath, true, content);
    icon->setFixedSize(48, 48);
    header->addWidget(icon);
    auto *names = new QVBoxLayout;
    auto *name = new QLabel(Core::Text::displayable(plan.name), content);
    name->setFont(Theme::font(15, QFont::DemiBold));
    names->addWidget(name);
    names->addWidget(CleanWidgets::secondaryLabel(plan.bundleID, SystemStyle::caption(), content));
    header->addLayout(names, 1);
    auto *total = new QLabel(byteString(plan.totalSize()), content);
    total->setFont(Theme::font(15));
    total->setVisible(plan.removeCommand.isEmpty());
    header->addWidget(total);
    reviewLayout_->addLayout(header);

    // Flatpak and snap keep their applications' state: their own tool
    // removes them, and nothing here is moved.
    if (!plan.removeCommand.isEmpty()) {
        // The space after "snap" makes only the whole command word fit; any other command is put
        // down to Flatpak.
        const QString tool =
            plan.removeCommand.startsWith(QStringLiteral("snap ")) ? QStringLiteral("snap") : QStringLiteral("Flatpak");
        packagedNote_ = CleanWidgets::secondaryLabel(
            Core::Text::displayable(plan.name) + QStringLiteral(" was installed with ") + tool +
                QStringLiteral(", which removes it with its data: run “") + plan.removeCommand +
                QStringLiteral("” in a terminal. Nothing is moved to the Trash."),
            SystemStyle::body(), content);
        packagedNote_->setWordWrap(true);
        // Lets the user select the command and copy it into a terminal.
        packagedNote_->setTextInteractionFlags(Qt::TextSelectableByMouse);
        reviewLayout_->addWidget(packagedNote_);
        reviewLayout_->addStretch(1);
        return;
    }

    auto *section = new QLabel(QStringLiteral("Will move to Trash"), content);
    section->setFont(SystemStyle::headline());
    reviewLayout_->addWidget(section);
    const QString home = QDir::homePath();
    // The application first, then its leftovers: the same items that countSentence counts, so the
    // list and the question agree.
    for (const QString &path : QStringList{plan.appPath} + plan.residuals) {
        auto *row = new QHBoxLayout;
        auto *label = new ElidedLabel(abbreviatingHome(path, home), SystemStyle::body(), content);
        label->setTextInteractionFlags(Qt::NoTextInteraction);
        row->addWidget(label, 1);
        // What the path is, so nothing in the list is a surprise.
        const QString kind = plan.kinds.value(path);
        row->addWidget(CleanWidgets::secondaryLabel(kind, SystemStyle::body(), content));
        row->addSpacing(12);
        // A path without a recorded size shows as 0 bytes, and one without a kind gets an empty
        // label; neither is left out of the list.
        row->addWidget(
            CleanWidgets::secondaryLabel(byteString(plan.sizes.value(path, 0)), SystemStyle::body(), content));
        reviewLayout_->addLayout(row);
        // Keeps the whole text, which the label may cut to fit.
        reviewRows_ << abbreviatingHome(path, home);
        reviewKinds_ << kind;
    }
    if (!plan.launchAgents.isEmpty()) {
        agentNote_ = CleanWidgets::secondaryLabel(agentNote(plan.launchAgents.size()), SystemStyle::caption(), content);
        reviewLayout_->addWidget(agentNote_);
    }
    reviewLayout_->addStretch(1);
}

void UninstallPane::askToUninstall()
{
    // A second click while the question is open does nothing, and without a way to confirm nothing
    // is uninstalled.
    if (confirming_ || !store_.plan() || !actions_.confirm)
        return;
    // Set before the call, since the answer might come during it: set afterwards, it would stay
    // true and block every later question.
    confirming_ = true;
    // The pane may be gone when the answer comes; the callback then does nothing.
    QPointer<UninstallPane> self(this);
    actions_.confirm(window(), confirmation(), [self](bool yes) {
        if (!self)
            return;
        self->confirming_ = false;
        // The argument is true only after a quit has timed out, the same state that puts "Force
        // Quit" into the question.
        if (yes)
            self->store_.uninstall(self->store_.quitTimedOut());
    });
}

void UninstallPane::dragEnterEvent(QDragEnterEvent *event)
{
    // A plan under review is not replaced by a drop. Only the presence of URLs is checked here;
    // whether one is an application is decided in dropEvent.
    if (store_.plan() || !event->mimeData()->hasUrls())
        return;
    event->acceptProposedAction();
    targeted_ = true;
    overlay_->show();
    overlay_->raise();
}

void UninstallPane::dragLeaveEvent(QDragLeaveEvent *)
{
    targeted_ = false;
    overlay_->hide();
}

void UninstallPane::dropEvent(QDropEvent *event)
{
    // Qt sends no leave event after a drop, so the overlay has to be taken down here too, whether
    // or not the file fits.
    targeted_ = false;
    overlay_->hide();
    const auto path = droppedApp(event->mimeData()->urls());
    if (!path) {
        event->ignore();
        return;
    }
    // The drop takes the same way as a click in the list: the review appears once the store has a
    // plan.
    store_.planUninstall(*path);
    event->acceptProposedAction();
}

void UninstallPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // No layout manages the overlay, so without this it would keep its old size and the frame
    // would miss the pane's edges.
    overlay_->setGeometry(rect());
}

DropOverlay::DropOverlay(QWidget *parent) : QWidget(parent)
{
    // Lets the mouse through to the widgets below, as the overlay is only a picture.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Otherwise it would appear along with its parent, before anything is dragged.
    hide();
}

void DropOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(palette().color(QPalette::Highlight), 2);
    pen.setDashPattern({4, 4}); // 8 points on, 8 off at this width
    p.setPen(pen);
    // The pen is 2 wide and centred on the path, so a path 9 in from the edge leaves 8 clear
    // outside the dashes.
    p.drawPath(Theme::roundedRect(QRectF(rect()).adjusted(9, 9, -9, -9), 16));
}
