/*
 * Shows one project at a time from a copy of it and redraws by reading the store again. setProject
 * keeps the copy, hands its folder to the cleanup section and ends in refresh, which works out the
 * buttons, the address and the cleanup lock from the store and the last ports; setPorts and four
 * of the store's signals run the same refresh. The log goes its own way: it is loaded whole for
 * another project or after a reset and extended as lines arrive, through shownLines in either
 * case. Until a project is set, signals and presses change nothing.
 */
#include "Ferrowick/features/projects/ui/ProjectDetail.h"

#include "Core/Text.h"
#include "Ferrowick/features/projects/ProjectsStore.h"
#include "Ferrowick/features/projects/ui/ProjectCleanup.h"
#include "Ferrowick/ui/Accessible.h"
#include "Ferrowick/ui/ElidedLabel.h"
#include "Ferrowick/ui/LogView.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Counted in UTF-16 units, as QString::size() does, so a character outside the basic plane counts
// as two.
constexpr qsizetype shownCharacters = 2048;

} // namespace

// A line of exactly 2048 units passes whole; one of 5000 becomes its first 2048 plus a space and
// an ellipsis, 2050 in all. The number and order of the lines stay the same.
QStringList ProjectDetail::shownLines(const QStringList &lines)
{
    QStringList out = lines;
    for (QString &line : out)
        if (line.size() > shownCharacters)
            line = line.left(shownCharacters) + QStringLiteral(" \u2026");
    return out;
}

ProjectDetail::ProjectDetail(ProjectsStore &store, QWidget *parent) : QWidget(parent), store_(store)
{
    setObjectName(QStringLiteral("ProjectDetail"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(14, 14, 14, 14);
    header->setSpacing(10);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    name_ = new QLabel(this);
    name_->setObjectName(QStringLiteral("name"));
    // Plain text, so that markup in a project's name is shown literally instead of being read as
    // rich text.
    name_->setTextFormat(Qt::PlainText);
    name_->setFont(Theme::font(15, QFont::DemiBold));
    auto *cwd = new ElidedLabel({}, this);
    cwd->setElideMode(Qt::ElideMiddle);
    cwd->setObjectName(QStringLiteral("cwd"));
    cwd->setFont(SystemStyle::caption());
    SystemStyle::setSecondaryText(cwd);
    cwd_ = cwd;
    titles->addWidget(name_);
    titles->addWidget(cwd_);
    header->addLayout(titles, 1);
    open_ = new QPushButton(QStringLiteral("Open"), this);
    open_->setObjectName(QStringLiteral("open"));
    open_->setIcon(
        QIcon(Theme::symbol(QStringLiteral("safari"), palette().buttonText().color(), 14, devicePixelRatioF())));
    header->addWidget(open_);
    toggle_ = new QPushButton(this);
    toggle_->setObjectName(QStringLiteral("toggle"));
    header->addWidget(toggle_);
    column->addLayout(header);

    cleanup_ = new ProjectCleanup(this);
    column->addWidget(cleanup_);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    column->addWidget(line);
    log_ = new LogView(this);
    log_->setObjectName(QStringLiteral("log"));
    // The stretch gives the log whatever height the header and the cleanup section leave.
    column->addWidget(log_, 1);

    connect(toggle_, &QPushButton::clicked, this, &ProjectDetail::toggle);
    connect(open_, &QPushButton::clicked, this, &ProjectDetail::openInBrowser);
    connect(&store, &ProjectsStore::runningChanged, this, &ProjectDetail::refresh);
    connect(&store, &ProjectsStore::pidTreesChanged, this, &ProjectDetail::refresh);
    connect(&store, &ProjectsStore::scannedChanged, this, &ProjectDetail::refresh);
    connect(&store, &ProjectsStore::customChanged, this, &ProjectDetail::refresh);
    // Log signals arrive for any project, told apart by id; those for a project not on show are
    // dropped.
    connect(&store, &ProjectsStore::logReset, this, [this](const QString &id) {
        if (project_ && project_->id == id)
            reloadLog();
    });
    connect(&store, &ProjectsStore::logAppended, this, [this](const QString &id, const QStringList &lines) {
        if (project_ && project_->id == id)
            log_->appendLines(shownLines(lines), ProjectsStore::logCapacity);
    });
}

void ProjectDetail::setProject(const Core::Project &project)
{
    // Worked out before project_ is overwritten, since it needs the old id. The page calls this on
    // each rebuild with a selection, often for the same project, and reloading the log then would
    // disturb the reader.
    const bool same = project_ && project_->id == project.id;
    project_ = project;
    name_->setText(Core::Text::displayable(project.name));
    cwd_->setText(Core::Text::displayable(project.cwd));
    cwd_->setToolTip(cwd_->text());
    cleanup_->setCwd(project.cwd);
    // Another project's log opens at its start; it follows new lines after.
    if (!same)
        log_->showLines(shownLines(store_.log(project.id).value_or(QStringList{})));
    refresh();
}

// Replaces the lines of the project already on show. A project without a log gives an empty list.
void ProjectDetail::reloadLog()
{
    if (!project_)
        return;
    log_->setLines(shownLines(store_.log(project_->id).value_or(QStringList{})));
}

// May come before any project is set: the ports are kept, and the refresh at the end of setProject
// uses them.
void ProjectDetail::setPorts(const QList<Core::ListeningPort> &ports)
{
    ports_ = ports;
    refresh();
}

void ProjectDetail::refresh()
{
    if (!project_)
        return;
    const ProjectsStore &store = store_;
    const bool running = store.running().contains(project_->id);
    // Kept in a member because openInBrowser opens the address found here and does not look for a
    // new one.
    url_ = store.url(*project_, ports_);
    open_->setVisible(running && url_.has_value());
    toggle_->setText(running ? QStringLiteral("Stop") : QStringLiteral("Start"));
    const QColor tint = running ? QColor(255, 59, 48) : QColor(52, 199, 89);
    toggle_->setIcon(QIcon(Theme::symbol(running ? QStringLiteral("stop.fill") : QStringLiteral("play.fill"), Qt::white,
                                         12, devicePixelRatioF())));
    toggle_->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: 2px solid transparent;"
                                          " border-radius: 5px; padding: 2px 10px; }")
                               .arg(tint.name()) +
                           Accessible::focusBorderRule());
    log_->setPlaceholder(running ? runningPlaceholder : idlePlaceholder);
    // Asks by folder and not by id, so another project running in or below this folder locks the
    // cleanup too.
    cleanup_->setLocked(store.runsUnder(project_->cwd));
}

// Draws nothing itself: the button changes when the store's signal leads to refresh.
void ProjectDetail::toggle()
{
    if (!project_)
        return;
    ProjectsStore &store = store_;
    // The state at the press, not the one the button was drawn with.
    if (store.running().contains(project_->id))
        store.stop(*project_);
    else
        store.start(*project_);
}

// Does nothing when the last refresh found no address or no handler is set.
void ProjectDetail::openInBrowser()
{
    if (url_ && onOpenAddress)
        onOpenAddress(*url_);
}
