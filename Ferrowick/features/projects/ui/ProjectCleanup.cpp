/*
 * Lists the dependency and build folders of one project with their sizes and moves the ticked ones
 * to the Trash. load() measures on a background pool and hands the result back to the widget, and
 * render() redraws everything from the fields, so a change sets its fields first and redraws
 * afterwards. Each load asks the previous walk to stop and raises a generation number, by which a
 * late result is recognised and dropped. A finished move loads again, so the list shows what is
 * left on disk.
 */
#include "Ferrowick/features/projects/ui/ProjectCleanup.h"

#include "Ferrowick/engine/Strand.h"
#include "Ferrowick/services/BackgroundWork.h"
#include "Ferrowick/services/Trash.h"
#include "Ferrowick/ui/LinkButton.h"
#include "Ferrowick/ui/Spinner.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Format/Format.h"
#include "Platform/files/LocalFileAccess.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFuture>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {
constexpr int findDepth = 3;

// Zero takes the plural as well: "0 folders".
QString plural(qint64 n) { return n == 1 ? QStringLiteral("folder") : QStringLiteral("folders"); }
} // namespace

ProjectCleanup::ProjectCleanup(QWidget *parent) : ProjectCleanup(&ProjectCleanup::measure, parent) {}

ProjectCleanup::ProjectCleanup(Measurer measurer, QWidget *parent) : QWidget(parent), measurer_(std::move(measurer))
{
    setObjectName(QStringLiteral("ProjectCleanup"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(14, 0, 14, 12);
    outer->setSpacing(0);

    auto *label = new QHBoxLayout;
    header_ = new QToolButton(this);
    header_->setObjectName(QStringLiteral("header"));
    header_->setText(QStringLiteral("Build && dependency folders")); // "&&" shows one ampersand
    header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header_->setArrowType(Qt::RightArrow);
    header_->setAutoRaise(true);
    header_->setCheckable(true);
    label->addWidget(header_);
    label->addStretch(1);
    spinner_ = new Spinner(this);
    spinner_->hide();
    label->addWidget(spinner_);
    total_ = new QLabel(this);
    total_->setObjectName(QStringLiteral("total"));
    SystemStyle::setSecondaryText(total_);
    label->addWidget(total_);
    outer->addLayout(label);

    content_ = new QWidget(this);
    auto *column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(6);
    empty_ = new QLabel(QStringLiteral("No dependency or build folders in this project."), content_);
    empty_->setObjectName(QStringLiteral("empty"));
    empty_->setFont(SystemStyle::callout());
    SystemStyle::setSecondaryText(empty_);
    column->addWidget(empty_);
    rows_ = new QVBoxLayout;
    rows_->setSpacing(6);
    column->addLayout(rows_);
    actions_ = new QWidget(content_);
    auto *actionRow = new QHBoxLayout(actions_);
    actionRow->setContentsMargins(0, 4, 0, 0);
    move_ = new QPushButton(actions_);
    move_->setObjectName(QStringLiteral("move"));
    actionRow->addWidget(move_);
    lockNote_ = new QLabel(QStringLiteral("Stop the project first."), actions_);
    lockNote_->setObjectName(QStringLiteral("lockNote"));
    lockNote_->setFont(SystemStyle::caption());
    SystemStyle::setSecondaryText(lockNote_);
    actionRow->addWidget(lockNote_);
    actionRow->addStretch(1);
    auto *all = new LinkButton(QStringLiteral("Select All"), actions_);
    actionRow->addWidget(all);
    column->addWidget(actions_);
    messageLabel_ = new QLabel(content_);
    messageLabel_->setObjectName(QStringLiteral("message"));
    messageLabel_->setFont(SystemStyle::caption());
    messageLabel_->setWordWrap(true);
    SystemStyle::setSecondaryText(messageLabel_);
    column->addWidget(messageLabel_);
    outer->addWidget(content_);

    connect(header_, &QToolButton::toggled, this, &ProjectCleanup::setExpanded);
    connect(all, &QAbstractButton::clicked, this, &ProjectCleanup::selectAll);
    connect(move_, &QPushButton::clicked, this, &ProjectCleanup::moveSelected);
    // Nothing is loaded yet; this first pass puts the visibility of the labels, the spinner and
    // the content in step with the initial fields.
    render();
}

// Ends a running walk early. The walk holds its own share of the stop source, so the source
// outlives this widget if need be.
ProjectCleanup::~ProjectCleanup()
{
    if (stop_)
        stop_->request_stop();
}

void ProjectCleanup::setExpanded(bool expanded)
{
    expanded_ = expanded;
    // When the call comes from code, a changed check state emits toggled and enters this method
    // once more with the same value; setChecked() then changes nothing, so the recursion ends
    // there.
    header_->setChecked(expanded);
    render();
}

void ProjectCleanup::setCwd(const QString &cwd)
{
    // The generation is above 0 once a load has begun. Testing it lets the first call load even if
    // the folder equals the initial cwd_.
    if (cwd == cwd_ && loadGeneration_ > 0)
        return;
    cwd_ = cwd;
    // Cleared here and not in load(), because moveSelected() sets its report just before it
    // reloads and the report has to survive that.
    message_.clear();
    load();
}

void ProjectCleanup::setLocked(bool locked)
{
    if (locked == locked_)
        return;
    locked_ = locked;
    render();
}

// Runs on a pool thread, so it works from its arguments alone. A stop between two folders returns
// a partial list; after a newer load, the generation test in load() discards it.
QList<ProjectCleanup::Item> ProjectCleanup::measure(const QString &cwd, std::stop_token stop)
{
    QList<Item> items;
    for (const Core::ProjectArtifact &a : Core::ProjectArtifacts::find(cwd, findDepth, Platform::LocalFileAccess())) {
        if (stop.stop_requested())
            break;
        // Never follows a link: a linked folder measures 0 and is left out.
        const quint64 size = Trash::allocatedSize(a.path, stop);
        if (size > 0)
            items.append({a, size, Platform::FileIdentity::of(a.path)});
    }
    // Largest first; folders of equal size keep the order in which they were found.
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) { return a.size > b.size; });
    return items;
}

QString ProjectCleanup::moveTitle(qsizetype count, quint64 bytes)
{
    return QStringLiteral("Move %1 %2 to Trash (%3)").arg(count).arg(plural(count), byteString(bytes));
}

QString ProjectCleanup::resultLine(qint64 moved, quint64 freed, const QStringList &failures)
{
    if (failures.isEmpty())
        return QStringLiteral("Moved %1 %2 (%3) to the Trash. Reinstall or rebuild to get them back.")
            .arg(moved)
            .arg(plural(moved), byteString(freed));
    // The count covers all failures but only the first two are spelled out: with five, the line
    // says 5 and quotes two. Their text is inserted last, so a "%1" inside it is not taken for a
    // placeholder.
    return QStringLiteral("Moved %1; couldn't move %2: %3")
        .arg(moved)
        .arg(failures.size())
        .arg(failures.mid(0, 2).join(QStringLiteral("; ")));
}

void ProjectCleanup::load()
{
    if (stop_)
        stop_->request_stop();
    // A stop source cannot be reset once stopped, so each load gets a new one.
    stop_ = std::make_shared<std::stop_source>();
    const int generation = ++loadGeneration_;
    loading_ = true;
    // Emptied before the redraw, so rows of the previous folder cannot be ticked or moved while
    // the new one is measured.
    items_.clear();
    selected_.clear();
    render();
    const QString cwd = cwd_;
    struct Found {
        Trash::Root root; // taken before the walk: a move of what it finds stays in it
        QList<Item> items;
    };
    // The work captures copies and not the widget, so the pool thread never reads fields that the
    // GUI thread may be changing.
    BackgroundWork::run(
        Pools::utility(), this,
        [cwd, stop = stop_, measure = measurer_] {
            Trash::Root root = Trash::Root::at(cwd);
            return Found{std::move(root), measure(cwd, stop->get_token())};
        },
        [this, generation](const Found &found) {
            if (generation != loadGeneration_)
                return; // a newer folder or load took over
            root_ = found.root;
            items_ = found.items;
            selected_.clear();
            loading_ = false;
            render();
            // Emitted only for the load that is still current; a superseded one returns above
            // without it.
            emit settled();
        });
}

void ProjectCleanup::selectAll()
{
    QSet<QString> all;
    for (const Item &i : items_)
        all.insert(i.artifact.path);
    setSelected(all);
}

// Paths that match no listed item do no harm: render() and moveSelected() both go through items_
// and only look them up here.
void ProjectCleanup::setSelected(const QSet<QString> &paths)
{
    selected_ = paths;
    render();
}

void ProjectCleanup::moveSelected()
{
    QStringList paths;
    QHash<QString, quint64> sizes;
    Trash::Identities listed; // each moves only while it is still the folder found
    for (const Item &i : items_)
        if (selected_.contains(i.artifact.path)) {
            paths.append(i.artifact.path);
            sizes.insert(i.artifact.path, i.size);
            if (i.identity)
                listed.insert(i.artifact.path, *i.identity);
        }
    // Ticking a box redraws the button a little later, so its enabled state can lag behind the
    // selection; the current fields are tested again here.
    if (paths.isEmpty() || locked_ || loading_)
        return;
    // The move completes even if the section goes away; only its report needs the section.
    BackgroundWork::run(
        Pools::user(), this,
        [root = root_, paths, sizes, listed] { return Trash::move(root, paths, sizes, false, listed); },
        [this](const Trash::Result &r) {
            message_ = resultLine(r.moved, r.freed, r.failures);
            load();
        });
}

// Rebuilds the rows from scratch on each call and derives every visibility, text and enabled state
// from the fields, so it can be called at any time on the GUI thread.
void ProjectCleanup::render()
{
    header_->setArrowType(expanded_ ? Qt::DownArrow : Qt::RightArrow);
    quint64 total = 0;
    for (const Item &i : items_)
        total += i.size;
    spinner_->setVisible(loading_);
    total_->setVisible(!loading_ && total > 0);
    total_->setText(byteString(total));
    content_->setVisible(expanded_);

    // takeAt() hands over the layout item, and deleting that does not delete its widget, so both
    // are deleted.
    while (QLayoutItem *item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QFont mono = SystemStyle::callout();
    mono.setFamilies({QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
    qsizetype chosen = 0;
    quint64 chosenBytes = 0;
    for (const Item &i : items_) {
        auto *row = new QWidget(content_);
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto *box = new QCheckBox(row);
        box->setObjectName(i.artifact.path);
        // Set before the signal is connected; otherwise each redraw of a ticked box would queue
        // another redraw, without end.
        box->setChecked(selected_.contains(i.artifact.path));
        auto *name = new QLabel(row);
        name->setFont(mono);
        // Shortened in the middle to 320 pixels, so the start and the end of the path stay
        // readable.
        name->setText(QFontMetrics(mono).elidedText(i.artifact.relative, Qt::ElideMiddle, 320));
        auto *size = new QLabel(byteString(i.size), row);
        size->setFont(SystemStyle::callout());
        SystemStyle::setSecondaryText(size);
        h->addWidget(box);
        h->addWidget(name);
        h->addStretch(1);
        h->addWidget(size);
        rows_->addWidget(row);
        const QString path = i.artifact.path;
        // render() deletes this very box, so calling it directly would destroy the sender inside
        // its own signal. The path is captured by value because the handler runs long after this
        // loop.
        connect(box, &QCheckBox::toggled, this, [this, path](bool on) {
            if (on)
                selected_.insert(path);
            else
                selected_.remove(path);
            // Redraw after the click has been handled.
            QMetaObject::invokeMethod(this, &ProjectCleanup::render, Qt::QueuedConnection);
        });
        if (selected_.contains(path)) {
            ++chosen;
            chosenBytes += i.size;
        }
    }
    // Held back while loading, when an empty list does not yet mean that there is nothing to find.
    empty_->setVisible(items_.isEmpty() && !loading_);
    actions_->setVisible(!items_.isEmpty());
    move_->setText(moveTitle(chosen, chosenBytes));
    // With nothing ticked the title reads "Move 0 folders" and the button is disabled.
    move_->setEnabled(chosen > 0 && !locked_ && !loading_);
    // The note sits inside actions_, so a locked project without listed folders does not show it.
    lockNote_->setVisible(locked_);
    messageLabel_->setVisible(!message_.isEmpty());
    messageLabel_->setText(message_);
}
