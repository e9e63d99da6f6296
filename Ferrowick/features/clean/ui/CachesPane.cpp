/*
 * Builds the page that lists the cache locations by category and moves the ticked ones to the
 * Trash. The widgets hold no selection or measurements of their own: a click writes the new
 * selection to CachesStore, whose change signals call the pane's refresh(), and that redraws the
 * header, the footer and every row from the store. Rows do not listen to the store themselves, so
 * a new kind of store change has to reach them through the pane. Showing the page starts a
 * measurement, and cleaning waits for the answer to a confirmation.
 */
#include "Ferrowick/features/clean/ui/CachesPane.h"

#include "Ferrowick/features/clean/CachesStore.h"
#include "Ferrowick/features/clean/HomePath.h"
#include "Ferrowick/features/clean/ui/CleanWidgets.h"
#include "Ferrowick/ui/ClearScrollArea.h"
#include "Ferrowick/ui/GlassCard.h"
#include "Ferrowick/ui/Spinner.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Format/Format.h"

#include <QCheckBox>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// Fills in what stays the same for the location. The tick, the note, the figure and the colours
// come from refresh(), which the pane calls for every row at the end of its own constructor.
CacheRow::CacheRow(CachesStore &store, Core::CacheLocation loc, QWidget *parent)
    : QWidget(parent), store_(store), loc_(std::move(loc))
{
    setObjectName(QStringLiteral("CacheRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    row->setSpacing(12);
    check_ = new QCheckBox(this);
    check_->setAccessibleName(loc_.name);
    row->addWidget(check_);
    icon_ = new QLabel(this);
    icon_->setFixedWidth(22);
    icon_->setAlignment(Qt::AlignCenter);
    row->addWidget(icon_);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    name_ = new QLabel(loc_.name, this);
    name_->setFont(SystemStyle::body());
    texts->addWidget(name_);
    note_ = new QLabel(this);
    note_->setFont(SystemStyle::caption());
    texts->addWidget(note_);
    row->addLayout(texts, 1);
    spinner_ = new Spinner(this);
    row->addWidget(spinner_);
    figure_ = new QLabel(this);
    figure_->setFont(SystemStyle::body());
    figure_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(figure_);

    // clicked comes from the user and not from setChecked(), so refresh() can set the tick without
    // writing back to the store. The store's set is copied, changed by this one id and put back
    // whole, which keeps the other rows' ticks.
    connect(check_, &QCheckBox::clicked, this, [this](bool on) {
        QSet<QString> ids = store_.selectedCaches();
        if (on)
            ids.insert(loc_.id);
        else
            ids.remove(loc_.id);
        store_.setSelectedCaches(ids);
    });
    // The colours depend on the palette; follow a change of scheme.
    SystemStyle::followPalette(this, [](QWidget *w) { static_cast<CacheRow *>(w)->refresh(); });
}

// The first matching case wins, so the order is a ranking. A folder that points elsewhere and also
// has a running owner gets the text about where it points, because quitting the owner would not
// turn it into a cache folder. Without a measurement the result is the owner's warning or the
// location's own note.
CacheRow::Note CacheRow::noteFor(const Core::CacheLocation &loc, const std::optional<CacheMeasurement> &measurement,
                                 const std::optional<QString> &owner, const QString &home)
{
    if (measurement && !measurement->pointsTo.isEmpty())
        return {QStringLiteral("Not a cache folder: it points to ") + abbreviatingHome(measurement->pointsTo, home),
                true};
    if (measurement && !measurement->mountedOn.isEmpty())
        return {QStringLiteral("Not a cache folder: another folder is mounted on ") +
                    abbreviatingHome(measurement->mountedOn, home),
                true};
    if (owner)
        return {QStringLiteral("Quit ") + *owner + QStringLiteral(" to clean this"), true};
    if (measurement && measurement->accessDenied)
        return {QStringLiteral("This folder can't be read."), true};
    return {loc.note, false};
}

QString CacheRow::figureFor(const CacheMeasurement &m)
{
    // Tested before the size, so a missing folder with size 0 reads "—" and an existing one with
    // size 0 reads "Empty".
    if (!m.exists || !m.pointsTo.isEmpty() || !m.mountedOn.isEmpty())
        return QStringLiteral("—");
    return m.size == 0 ? QStringLiteral("Empty") : byteString(m.size);
}

bool CacheRow::blocked() const
{
    const auto it = store_.measurements().constFind(loc_.id);
    // The end test has to stay first: later tests read through the iterator. It also means that a
    // row cannot be ticked between clearMeasurements() and its next result.
    return it == store_.measurements().cend() || !it->pointsTo.isEmpty() || it->accessDenied ||
           store_.runningOwner(loc_) || it->size == 0;
}

QString CacheRow::note() const { return note_->text(); }
// isHidden() tells what refresh() last set on the label itself; isVisible() would also be false
// whenever the page is not on screen.
QString CacheRow::figure() const { return figure_->isHidden() ? QString() : figure_->text(); }

void CacheRow::refresh()
{
    const auto it = store_.measurements().constFind(loc_.id);
    const bool measured = it != store_.measurements().cend();
    const bool measuring = store_.measuring().contains(loc_.id);
    const bool isBlocked = blocked();

    check_->setChecked(store_.selectedCaches().contains(loc_.id));
    check_->setEnabled(!isBlocked);
    // A row being measured for the first time is blocked but keeps its full colours. It fades when
    // the measuring ends and it is still blocked, for example because it turned out empty.
    dimmed_ = isBlocked && !measuring;
    // A blocked row is drawn at 0.6 opacity: every colour of it is faded.
    const qreal alpha = dimmed_ ? 0.6 : 1.0;
    // The colours start from the row's palette and not from the labels', which hold the already
    // faded colours of the last run; fading those again would make a row paler with each refresh.
    const QPalette base = palette();
    // The opacity asked for is the colour's own times the fade: 0.5 on a dimmed row gives 0.5 *
    // 0.6 = 0.3.
    auto tone = [alpha](QLabel *label, const QColor &colour) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, Theme::withOpacity(colour, colour.alphaF() * alpha));
        label->setPalette(p);
    };
    tone(name_, Theme::primary(base));
    icon_->setPixmap(
        Theme::symbol(loc_.symbol, Theme::withOpacity(Theme::secondary(base), alpha), 18, devicePixelRatioF()));

    const Note n = noteFor(loc_, measured ? std::optional<CacheMeasurement>(*it) : std::nullopt,
                           store_.runningOwner(loc_), QDir::homePath());
    note_->setText(n.text);
    const bool noteWarns = n.warns;
    tone(note_, noteWarns ? SystemStyle::orange(base) : Theme::secondary(base));

    spinner_->setVisible(measuring);
    // Cleared before the branch, so a row that is being measured again does not go on reporting
    // the warning of its earlier size.
    warning_ = false;
    if (!measuring && measured) {
        figure_->setText(figureFor(*it));
        // Strictly greater: exactly 1073741824 bytes keep the normal colour, one byte more turns
        // the figure orange.
        warning_ = it->size > largeSize;
        tone(figure_, warning_ ? SystemStyle::orange(base) : Theme::primary(base));
        figure_->show();
    } else {
        figure_->clear();
        figure_->hide();
    }
}

// ---------------------------------------------------------------------------

CachesPane::CachesPane(CachesStore &store, CleanActions actions, QWidget *parent)
    : QWidget(parent), store_(store), actions_(std::move(actions))
{
    setObjectName(QStringLiteral("CachesPane"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(18, 18, 18, 18);
    col->setSpacing(18);

    auto *header = new QHBoxLayout;
    total_ = new QLabel(content);
    total_->setObjectName(QStringLiteral("total"));
    total_->setFont(Theme::font(34, QFont::Bold));
    header->addWidget(total_, 0, Qt::AlignBaseline);
    header->addWidget(
        CleanWidgets::secondaryLabel(QStringLiteral("of rebuildable caches"), SystemStyle::body(), content), 0,
        Qt::AlignBaseline);
    header->addStretch(1);
    measuring_ = new QWidget(content);
    auto *m = new QHBoxLayout(measuring_);
    m->setContentsMargins(0, 0, 0, 0);
    m->addWidget(new Spinner(measuring_));
    m->addWidget(CleanWidgets::secondaryLabel(QStringLiteral("Measuring…"), SystemStyle::body(), measuring_));
    header->addWidget(measuring_);
    col->addLayout(header);

    auto *explanation = CleanWidgets::secondaryLabel(
        QStringLiteral("Everything here is regenerated automatically. Items go to the Trash, so you can put them "
                       "back. Cookies, history, passwords and your projects are never touched."),
        SystemStyle::callout(), content);
    explanation->setWordWrap(true);
    col->addWidget(explanation);

    // The rows are built once, here, and stay fixed for the life of the pane; a location offered
    // later gets no row in it.
    const QList<Core::CacheLocation> offered = CacheScan::offeredLocations();
    for (Core::CacheLocation::Category category : Core::CacheLocation::allCategories()) {
        QList<Core::CacheLocation> members;
        for (const auto &l : offered) {
            if (l.category == category)
                members << l;
        }
        // A category none of whose locations exist on this system is left out.
        if (members.isEmpty())
            continue;
        auto *group = new QVBoxLayout;
        group->setSpacing(6);
        auto *title = new QLabel(rawValue(category), content);
        title->setFont(SystemStyle::headline());
        group->addWidget(title);
        auto *rows = new QWidget;
        auto *list = new QVBoxLayout(rows);
        list->setContentsMargins(0, 0, 0, 0);
        list->setSpacing(0);
        for (qsizetype i = 0; i < members.size(); ++i) {
            auto *r = new CacheRow(store_, members[i], rows);
            // The pane reaches its rows through this table, so ids have to be unique: a second row
            // with the same id would push the first out, and refresh() would no longer redraw it.
            rows_.insert(members[i].id, r);
            list->addWidget(r);
            // Lines go between rows: three members get two, a single one gets none.
            if (i + 1 < members.size()) {
                auto *line = new QFrame(rows);
                line->setFrameShape(QFrame::HLine);
                line->setFrameShadow(QFrame::Plain);
                SystemStyle::setTextTone(line,
                                         [](const QPalette &p) { return Theme::withOpacity(Theme::primary(p), 0.1); });
                list->addWidget(line);
            }
        }
        group->addWidget(glassCard(rows, 12));
        col->addLayout(group);
    }
    col->addStretch(1);
    outer->addWidget(new ClearScrollArea(content, this), 1);

    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    outer->addWidget(line);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(12, 12, 12, 12);
    bar->setSpacing(10);
    selectSafe_ = new QPushButton(QStringLiteral("Select All Safe"), this);
    remeasure_ = new QPushButton(QStringLiteral("Re-measure"), this);
    summary_ = CleanWidgets::secondaryLabel({}, SystemStyle::body(), this);
    trash_ = new QPushButton(QStringLiteral("Move to Trash"), this);
    CleanWidgets::makeProminent(trash_);
    bar->addWidget(selectSafe_);
    bar->addWidget(remeasure_);
    bar->addStretch(1);
    bar->addWidget(summary_);
    bar->addWidget(trash_);
    outer->addLayout(bar);

    // Replaces the selection, so a tick on a location outside safeSelection() is dropped.
    connect(selectSafe_, &QPushButton::clicked, this, [this] { store_.setSelectedCaches(safeSelection()); });
    connect(remeasure_, &QPushButton::clicked, this, [this] {
        // Clearing comes first because measureCaches(false) fills in what is missing. Until its
        // new result arrives, a row counts as blocked().
        store_.clearMeasurements();
        store_.measureCaches(false);
    });
    connect(trash_, &QPushButton::clicked, this, &CachesPane::askToTrash);
    // The loop works because the three signals share one type; a signal with other parameters
    // needs its own connect.
    for (auto signal :
         {&CachesStore::measurementsChanged, &CachesStore::measuringChanged, &CachesStore::selectedCachesChanged})
        connect(&store_, signal, this, &CachesPane::refresh);
    refresh();
}

void CachesPane::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Running owners are not observed; a fresh look picks them up.
    refresh();
    store_.measureCaches(true);
}

// Worked out from the measurements, whatever is ticked now. A location without a measurement is
// left out, so the set is empty until results arrive.
QSet<QString> CachesPane::safeSelection() const
{
    QSet<QString> ids;
    for (const Core::CacheLocation &l : CacheScan::offeredLocations()) {
        const auto it = store_.measurements().constFind(l.id);
        if (it != store_.measurements().cend() && it->size > 0 && it->pointsTo.isEmpty() && !it->accessDenied &&
            !store_.runningOwner(l))
            ids.insert(l.id);
    }
    return ids;
}

QString CachesPane::summaryText(qsizetype count, quint64 total)
{
    if (count == 0)
        return QStringLiteral("Nothing selected");
    return QString::number(count) + QStringLiteral(" selected · ") + byteString(total);
}

QString CachesPane::confirmationTitle() const
{
    return QStringLiteral("Move ") + byteString(store_.totalSelected()) + QStringLiteral(" of caches to the Trash?");
}

QString CachesPane::total() const { return total_->text(); }
QString CachesPane::summary() const { return summary_->text(); }
bool CachesPane::measuringShown() const { return !measuring_->isHidden(); }

void CachesPane::refresh()
{
    total_->setText(byteString(store_.totalMeasured()));
    measuring_->setVisible(!store_.measuring().isEmpty());
    summary_->setText(summaryText(store_.selectedCaches().size(), store_.totalSelected()));
    trash_->setEnabled(!store_.selectedCaches().isEmpty());
    for (CacheRow *r : std::as_const(rows_))
        r->refresh();
}

void CachesPane::askToTrash()
{
    // The answer may come later, so another click could put a second question while the first is
    // open; confirming_ stops that. confirm may be unset, and calling an empty std::function
    // throws.
    if (confirming_ || store_.selectedCaches().isEmpty() || !actions_.confirm)
        return;
    // Set before asking: if confirm answers at once, the callback's false has to come last, or the
    // button would do nothing from then on.
    confirming_ = true;
    QPointer<CachesPane> self(this);
    actions_.confirm(window(),
                     {confirmationTitle(), QStringLiteral("Tools rebuild these the next time they need them."),
                      QStringLiteral("Move to Trash")},
                     [self](bool yes) {
                         // The pane may be gone by the time the user answers; the pointer is then
                         // null and no member may be touched.
                         if (!self)
                             return;
                         self->confirming_ = false;
                         if (yes)
                             self->store_.cleanSelectedCaches();
                     });
}
