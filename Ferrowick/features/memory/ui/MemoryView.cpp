/*
 * Builds the memory page and keeps it in step with the passes, the filter, the search text and the
 * leak history. A new pass or a change in the leaks redraws the header and the content, while a
 * new filter or search redraws the content alone, both from the pass kept in shown_. When the grid
 * reports that it is held, the order on show is stored in frozenOrder_; its release clears that
 * and redraws. Quits, orphan kills and the force quit alert run through the functions in actions_,
 * which a caller can replace through the second constructor.
 */
#include "Ferrowick/features/memory/ui/MemoryView.h"

#include "Core/ByteCount.h"
#include "Core/SessionParts.h"
#include "Ferrowick/engine/Workspace.h"
#include "Ferrowick/features/memory/ui/AppGroupGrid.h"
#include "Ferrowick/features/memory/ui/OrphanList.h"
#include "Ferrowick/model/MemoryHistory.h"
#include "Ferrowick/ui/CannotOpen.h"
#include "Ferrowick/ui/ClearScrollArea.h"
#include "Ferrowick/ui/ContentUnavailableView.h"
#include "Ferrowick/ui/GlassCard.h"
#include "Ferrowick/ui/MemoryRing.h"
#include "Ferrowick/ui/SegmentedControl.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"
#include "Format/Format.h"
#include "Platform/desktop/FileManager.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QLabel *text(const QFont &font, QWidget *parent = nullptr)
{
    auto *l = new QLabel(parent);
    l->setFont(font);
    // A label left to detect the format could read markup into its text; as plain text a "<" is
    // shown as it stands.
    l->setTextFormat(Qt::PlainText);
    return l;
}

void setTextIfChanged(QLabel *label, const QString &value)
{
    // An unchanged label is not touched, so a pass with the same figures lays out and repaints
    // nothing here.
    if (label->text() != value)
        label->setText(value);
}

// A filled circle of 8 points in a colour.
QPixmap dot(const QColor &colour, qreal dpr)
{
    // Sized in device pixels and then marked with the ratio, so the painting below stays in
    // points: at a ratio of 2 the pixmap is 16 by 16 pixels and the 8-point circle fills it.
    QPixmap pm(QSize(8, 8) * dpr);
    pm.setDevicePixelRatio(dpr);
    // A new pixmap's contents are undefined; without this the corners around the circle could show
    // anything.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(QRectF(0, 0, 8, 8));
    return pm;
}

// The alert before a force quit: window-modal, answered asynchronously.
void alertPrompt(QWidget *page, const Core::AppGroup &group, std::function<void(bool)> answer)
{
    // The parent is the page's window, which is the window a window-modal box blocks.
    auto *box = new QMessageBox(page ? page->window() : nullptr);
    box->setIcon(QMessageBox::Warning);
    box->setText(QStringLiteral("Force Quit ") + group.shownName() + u'?');
    box->setInformativeText(QStringLiteral("Unsaved changes will be lost."));
    QPushButton *force = box->addButton(QStringLiteral("Force Quit"), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    // Return then cancels, so a stray key press does not lose unsaved work.
    box->setDefaultButton(QMessageBox::Cancel);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Runs however the box is closed. Anything but the Force Quit button, Escape included, answers
    // false, so the caller hears back either way.
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, force, answer = std::move(answer)] { answer(box->clickedButton() == force); });
    box->open();
}

} // namespace

// The closures keep a reference to the workspace, which must outlive them. `reveal` stays empty
// here because its default needs the page itself; the constructor fills it in.
MemoryView::Actions MemoryView::defaultActions(Workspace &workspace)
{
    Actions a;
    a.quit = [&workspace](const Core::AppGroup &group, bool force) { ProcessControl::quit(workspace, group, force); };
    a.killOrphans = [&workspace](const QList<ProcessControl::Target> &targets) {
        ProcessControl::killTree(workspace, targets, false);
    };
    a.confirmForceQuit = alertPrompt;
    return a;
}

MemoryView::MemoryView(Workspace &workspace, MemoryHistory &history, QWidget *parent)
    : MemoryView(workspace, history, defaultActions(workspace), parent)
{
}

MemoryView::MemoryView(Workspace &workspace, MemoryHistory &history, Actions actions, QWidget *parent)
    : QWidget(parent), workspace_(workspace), history_(history), actions_(std::move(actions))
{
    setObjectName(QStringLiteral("MemoryView"));
    // Has to be settled before build(), which hands `reveal` on to the grid. `openFolder` is read
    // only when a path is revealed.
    if (!actions_.reveal)
        actions_.reveal = [this](const QString &path) { showInFileManager(this, path, false, actions_.openFolder); };
    build();
    // The leaks can change without a new pass; the stored pass is then drawn again with the new
    // marks.
    connect(&history_, &MemoryHistory::leakingChanged, this, &MemoryView::refresh);
    refresh();
}

// --- State ---

void MemoryView::setFilter(Filter filter)
{
    if (filter == filter_)
        return;
    // Stored before the picker is moved, so that a call coming back from the picker would find the
    // filter already set and return.
    filter_ = filter;
    picker_->setCurrentIndex(int(MemoryRules::allFilters().indexOf(filter_)));
    refreshContent();
}

void MemoryView::setSearch(const QString &search)
{
    if (search == search_)
        return;
    // setText emits textChanged, which is connected to this method. With the text stored first,
    // that nested call returns at once and the content is redrawn a single time. While the user
    // types, the field already holds the text and is left alone, because setText would move the
    // cursor to the end.
    search_ = search;
    if (searchField_->text() != search_)
        searchField_->setText(search_);
    refreshContent();
}

// Takes the order from the cards on show, not from the last pass. An empty grid still stores an
// order, an empty one, which thaw tells apart from none.
void MemoryView::freeze() { frozenOrder_ = grid_->keys(); }

void MemoryView::thaw()
{
    if (!frozenOrder_)
        return;
    frozenOrder_.reset();
    // Catches up with the order that passes would have given in the meantime.
    refreshContent();
}

// confirmForce_ is both the sign that an alert is open and the group it asks about. It is set
// before the prompt is called, because a prompt may answer within the call or much later.
void MemoryView::requestForceQuit(const Core::AppGroup &group)
{
    if (confirmForce_)
        return; // one alert at a time
    confirmForce_ = group;
    // With no way to ask, the request is dropped rather than carried out unconfirmed.
    if (!actions_.confirmForceQuit) {
        confirmForce_.reset();
        return;
    }
    // The page may be destroyed while the alert is open; the guarded pointer is then null and the
    // answer is ignored.
    QPointer<MemoryView> self(this);
    actions_.confirmForceQuit(this, group, [self](bool confirmed) {
        if (!self || !self->confirmForce_)
            return;
        // Copied and cleared before the quit runs, so a second answer does nothing and a new
        // request is accepted again, even after a cancel.
        const Core::AppGroup target = *self->confirmForce_;
        self->confirmForce_.reset();
        if (confirmed && self->actions_.quit)
            self->actions_.quit(target, true);
    });
}

// --- The page ---

void MemoryView::build()
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout *column = nullptr;
    scroll_ = ClearScrollArea::withColumn(24, 20, &column, this);
    outer->addWidget(scroll_);

    // 1. Header card.
    auto *header = new QWidget;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(28);
    ring_ = new MemoryRing;
    ring_->setFixedSize(150, 150);
    headerRow->addWidget(ring_, 0, Qt::AlignVCenter);
    auto *lines = new QVBoxLayout;
    lines->setSpacing(10);
    usage_ = text(Theme::font(17, QFont::DemiBold));
    usage_->setObjectName(QStringLiteral("usage"));
    // As wide as its text, where it stood: a new figure repaints the text,
    // not the whole width of the card.
    lines->addWidget(usage_, 0, Qt::AlignLeft);
    auto *pressureRow = new QHBoxLayout;
    pressureRow->setSpacing(6);
    pressureDot_ = new QLabel;
    pressureDot_->setFixedSize(8, 8);
    pressureRow->addWidget(pressureDot_, 0, Qt::AlignVCenter);
    pressure_ = text(SystemStyle::body());
    pressure_->setObjectName(QStringLiteral("pressure"));
    SystemStyle::setSecondaryText(pressure_);
    pressureRow->addWidget(pressure_);
    pressureRow->addStretch(1);
    lines->addLayout(pressureRow);
    auto *figuresRow = new QHBoxLayout;
    figuresRow->setSpacing(14);
    // refreshHeader fills these labels by position, so the titles must keep the order of its
    // `values` array, and a sixth would need its loop changed too. Each title is also the object
    // name of its figure's label.
    for (const QString &title : {QStringLiteral("App"), QStringLiteral("Wired"), QStringLiteral("Compressed"),
                                 QStringLiteral("Cached"), QStringLiteral("Swap")}) {
        auto *figure = new QVBoxLayout;
        figure->setSpacing(2);
        QLabel *name = text(SystemStyle::caption());
        name->setText(title);
        SystemStyle::setSecondaryText(name);
        figure->addWidget(name);
        QLabel *value = text(SystemStyle::callout());
        value->setObjectName(title);
        figure->addWidget(value);
        figures_ << value;
        figuresRow->addLayout(figure);
    }
    figuresRow->addStretch(1);
    lines->addLayout(figuresRow);
    headerRow->addLayout(lines, 1);
    column->addWidget(glassCard(header, 16));

    // 2. Filter row.
    auto *filterRow = new QHBoxLayout;
    filterRow->setSpacing(12);
    QStringList titles;
    for (Filter f : MemoryRules::allFilters())
        titles << MemoryRules::rawValue(f);
    picker_ = new SegmentedControl(titles);
    picker_->setAccessibleName(QStringLiteral("Filter"));
    picker_->setCurrentIndex(int(MemoryRules::allFilters().indexOf(filter_)));
    picker_->setMaximumWidth(480);
    picker_->setMinimumWidth(360);
    filterRow->addWidget(picker_, 1, Qt::AlignVCenter);
    badge_ = new QLabel;
    badge_->setObjectName(QStringLiteral("orphanBadge"));
    QFont badgeFont = SystemStyle::caption();
    badgeFont.setBold(true);
    badge_->setFont(badgeFont);
    badge_->setStyleSheet(QStringLiteral("QLabel { color: white; background: #ff9500; border-radius: 8px;"
                                         " padding: 2px 7px; }"));
    filterRow->addWidget(badge_, 0, Qt::AlignVCenter);
    filterRow->addStretch(1);
    searchField_ = new QLineEdit;
    searchField_->setPlaceholderText(QStringLiteral("Filter apps"));
    searchField_->setAccessibleName(searchField_->placeholderText());
    searchField_->setClearButtonEnabled(true);
    searchField_->setFixedWidth(220);
    // The field's icon and clear button are buttons to assistive
    // technologies: each says what it is.
    searchField_
        ->addAction(QIcon(Theme::symbol(QStringLiteral("magnifyingglass"), Theme::secondary(palette()), 14,
                                        devicePixelRatioF())),
                    QLineEdit::LeadingPosition)
        ->setText(QStringLiteral("Filter"));
    // Qt's internal name for the clear button's action; should a Qt version name it otherwise, the
    // lookup gives null and the button just goes without this text.
    if (auto *clear = searchField_->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction")))
        clear->setText(QStringLiteral("Clear filter"));
    filterRow->addWidget(searchField_, 0, Qt::AlignVCenter);
    column->addLayout(filterRow);

    // 3. Content: the cards, the orphans or an empty view, then the rest.
    grid_ = new AppGroupGrid;
    grid_->setViewport(scroll_->viewport());
    grid_->setReveal(actions_.reveal);
    column->addWidget(grid_);
    orphans_ = new OrphanList;
    orphans_->setKill(actions_.killOrphans);
    column->addWidget(orphans_);
    empty_ = new ContentUnavailableView(QStringLiteral("memorychip"), QStringLiteral("No apps"));
    empty_->setMinimumHeight(260);
    column->addWidget(empty_);
    system_ = text(SystemStyle::callout());
    system_->setObjectName(QStringLiteral("system"));
    SystemStyle::followPalette(system_, [](QWidget *w) {
        auto *l = static_cast<QLabel *>(w);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, Theme::secondary(p));
        l->setPalette(p);
    });
    auto *systemRow = new QHBoxLayout;
    systemRow->setSpacing(6);
    auto *lock = new QLabel;
    SystemStyle::setSymbol(lock, QStringLiteral("lock.shield"), 14,
                           [](const QPalette &p) { return Theme::secondary(p); });
    systemRow->addWidget(lock);
    systemRow->addWidget(system_);
    systemRow->addStretch(1);
    systemLine_ = new QWidget;
    systemLine_->setLayout(systemRow);
    systemRow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(systemLine_);
    // Takes the spare height, so short content stays at the top.
    column->addStretch(1);

    // The segments were made from the same list of filters, so an index means the same in both;
    // value() gives a default filter for an index out of range.
    connect(picker_, &SegmentedControl::activated, this,
            [this](int index) { setFilter(MemoryRules::allFilters().value(index)); });
    connect(searchField_, &QLineEdit::textChanged, this, &MemoryView::setSearch);
    connect(grid_, &AppGroupGrid::held, this, &MemoryView::freeze);
    connect(grid_, &AppGroupGrid::released, this, &MemoryView::thaw);
    // An ordinary quit goes ahead without a question; only the forced one below passes through the
    // alert.
    connect(grid_, &AppGroupGrid::quitRequested, this, [this](const Core::AppGroup &g) {
        if (actions_.quit)
            actions_.quit(g, false);
    });
    connect(grid_, &AppGroupGrid::forceQuitRequested, this, &MemoryView::requestForceQuit);
    // The grid builds cards only as they come into view, so it has to place them again at every
    // scroll step.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, grid_, &AppGroupGrid::placeCards);
}

void MemoryView::setPass(Shown pass)
{
    shown_ = std::move(pass);
    refresh();
}

void MemoryView::refresh()
{
    refreshHeader();
    refreshContent();
}

void MemoryView::refreshHeader()
{
    const Shown &s = shown_;
    ring_->setStats(s.memory);
    setTextIfChanged(usage_, MemoryRules::usageText(s.memory));
    setTextIfChanged(pressure_, MemoryRules::pressureText(s.memory.pressure));
    const QColor tone = pressureColor(s.memory.pressure);
    // The property remembers the colour last drawn. Before the first drawing it yields an invalid
    // colour, which differs from any valid tone, so the dot is drawn then and later only when its
    // colour changes.
    if (pressureDot_->property("tone").value<QColor>() != tone) {
        pressureDot_->setProperty("tone", tone);
        pressureDot_->setPixmap(dot(tone, devicePixelRatioF()));
    }
    const quint64 values[] = {s.memory.appMemory, s.memory.wired, s.memory.compressed, s.memory.cachedFiles,
                              s.memory.swapUsed};
    for (int i = 0; i < 5; ++i)
        setTextIfChanged(figures_[i], byteString(values[i]));

    const qsizetype orphans = s.orphans.size();
    badge_->setVisible(orphans > 0);
    if (orphans > 0) {
        setTextIfChanged(badge_, QString::number(orphans));
        badge_->setToolTip(MemoryRules::orphanTooltip(orphans));
    }
}

// Leaves just one of the orphan list, the grid and the empty view on show. The orphan filter shows
// its list even when there are no orphans, and ignores the search text.
void MemoryView::refreshContent()
{
    const Shown &s = shown_;
    if (filter_ == Filter::orphans) {
        orphans_->setOrphans(s.orphans);
        orphans_->show();
        grid_->hide();
        // Emptied as well as hidden: the grid keeps a card for as long as its key is listed, so
        // hiding alone would keep them all.
        grid_->setItems({});
        empty_->hide();
        systemLine_->hide();
        return;
    }
    orphans_->hide();
    QList<Core::AppGroup> visible;
    visible.reserve(s.groups.size());
    for (const Core::AppGroup &g : s.groups) {
        if (matches(g))
            visible << g;
    }
    if (!visible.isEmpty()) {
        // Leaks and session processes are looked up once for the whole list, and the marks are
        // worked out again on each redraw, so they stay current while the order is frozen.
        const QHash<QString, double> &leaking = history_.leaking();
        const QSet<qint32> session = workspace_.session().parts();
        QList<AppGroupGrid::Item> items;
        items.reserve(visible.size());
        for (const Core::AppGroup &g : ordered(visible))
            items << AppGroupGrid::Item{g, MemoryRules::isLeaking(g, leaking), Core::SessionParts::touches(g, session)};
        empty_->hide();
        grid_->show();
        grid_->setItems(items);
    } else {
        grid_->setItems({});
        grid_->hide();
        // A search text takes precedence: the view then says that the search found nothing, even
        // if the filter alone would leave no groups either.
        if (!search_.isEmpty())
            empty_->set(QStringLiteral("magnifyingglass"), ContentUnavailableView::searchTitle(search_),
                        ContentUnavailableView::searchDescription());
        else
            empty_->set(QStringLiteral("memorychip"), MemoryRules::emptyTitle(filter_));
        empty_->show();
    }
    // Memory that no group accounts for is independent of filter and search, so this line also
    // stands below the empty view; it goes at zero and under the orphan filter.
    systemLine_->setVisible(s.unknownFootprint > 0);
    if (s.unknownFootprint > 0)
        setTextIfChanged(system_, MemoryRules::systemText(s.unknownFootprint));
}
