/*
 * Builds the pane for one container, with its action buttons and details grid above a log view.
 * The pane holds a copy of the container; setContainer swaps it and refresh then redraws the name,
 * the buttons and the whole grid. Actions and log reloads go to the store with that copy. The log
 * lines belong to the store, not to the pane, and come back through logsChanged.
 */
#include "Ferrowick/features/docker/ui/ContainerDetail.h"

#include "Ferrowick/features/docker/DockerStore.h"
#include "Ferrowick/features/docker/ui/DockerWidgets.h"
#include "Ferrowick/ui/Buttons.h"
#include "Ferrowick/ui/ElidedLabel.h"
#include "Ferrowick/ui/LogView.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"
#include "Format/Format.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// refresh compares row labels with these two constants to give the rows special treatment, so
// details must build its rows from the same constants.
const QString kImage = QStringLiteral("Image");
const QString kHealth = QStringLiteral("Health");
} // namespace

ContainerDetail::ContainerDetail(DockerStore &store, const Core::Container &container, QWidget *parent)
    : QWidget(parent), store_(store), container_(container)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget(this);
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(14, 14, 14, 14);
    headerColumn->setSpacing(8);

    auto *title = new QHBoxLayout;
    title->setSpacing(8);
    QFont titleFont = SystemStyle::title3();
    titleFont.setWeight(QFont::DemiBold);
    name_ = new ElidedLabel({}, titleFont, header);
    name_->setMinimumHeight(QFontMetrics(titleFont).height());
    title->addWidget(name_, 1);
    restart_ = Buttons::bordered(QStringLiteral("arrow.clockwise"), QStringLiteral("Restart"), header);
    stop_ = Buttons::bordered(QStringLiteral("stop.fill"), QStringLiteral("Stop"), header, &DockerWidgets::red);
    start_ = Buttons::prominent(QStringLiteral("Start"), header, &DockerWidgets::green);
    start_->setIconSize(QSize(12, 12));
    start_->setIcon(QIcon(Theme::symbol(QStringLiteral("play.fill"), Qt::white, 12, devicePixelRatioF())));
    title->addWidget(restart_);
    title->addWidget(stop_);
    title->addWidget(start_);
    headerColumn->addLayout(title);
    // The three handlers read container_ when clicked, not when connected, so after setContainer
    // they act on the newer copy.
    connect(restart_, &QPushButton::clicked, this, [this] { store_.act(QStringLiteral("restart"), container_); });
    connect(stop_, &QPushButton::clicked, this, [this] { store_.act(QStringLiteral("stop"), container_); });
    connect(start_, &QPushButton::clicked, this, [this] { store_.act(QStringLiteral("start"), container_); });

    gridHolder_ = new QWidget(header);
    grid_ = new QGridLayout(gridHolder_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setHorizontalSpacing(12);
    grid_->setVerticalSpacing(4);
    grid_->setColumnStretch(1, 1);
    headerColumn->addWidget(gridHolder_);
    column->addWidget(header);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    SystemStyle::setTextTone(divider, [](const QPalette &p) { return Theme::withOpacity(Theme::secondary(p), 0.35); });
    column->addWidget(divider);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(14, 6, 14, 6);
    bar->addWidget(DockerWidgets::plainLabel(QStringLiteral("Logs"), SystemStyle::headline(), this));
    bar->addStretch(1);
    reload_ = Buttons::symbol(QStringLiteral("arrow.clockwise"), QStringLiteral("Reload Logs"), this);
    connect(reload_, &QToolButton::clicked, this, [this] { store_.loadLogs(container_); });
    bar->addWidget(reload_);
    column->addLayout(bar);

    logs_ = new LogView(this);
    logs_->setPlaceholder(QStringLiteral("No log output."));
    // The view starts with whatever lines the store already holds, since logsChanged only reports
    // later changes. Nothing is loaded here.
    logs_->setLines(store_.logs());
    connect(&store_, &DockerStore::logsChanged, this, [this] { logs_->setLines(store_.logs()); });
    column->addWidget(logs_, 1);

    refresh();
}

void ContainerDetail::setContainer(const Core::Container &container)
{
    // An equal container must not reach refresh, which deletes the grid's labels and would drop
    // any text the user has selected in them.
    if (container == container_)
        return;
    container_ = container;
    refresh();
}

void ContainerDetail::refresh()
{
    name_->setText(container_.name);
    name_->setToolTip(container_.name);
    const bool running = container_.isRunning();
    // Restart and Stop show only for a running container, Start only for one that is not, so the
    // user never sees a verb that does not fit the copy held here.
    restart_->setVisible(running);
    stop_->setVisible(running);
    start_->setVisible(!running);

    // takeAt hands over the layout item but does not delete its widget, which is still a child of
    // gridHolder_. Both have to be deleted, or old labels would stay on screen under the new ones.
    while (QLayoutItem *item = grid_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    int row = 0;
    for (const Detail &d : details(container_)) {
        auto *label = DockerWidgets::plainLabel(d.label, SystemStyle::callout(), gridHolder_);
        SystemStyle::setSecondaryText(label);
        auto *value = DockerWidgets::plainLabel(d.value, SystemStyle::callout(), gridHolder_);
        // The object name is what valueLabel searches for: the Status row's value is named
        // "value:Status".
        value->setObjectName(QStringLiteral("value:") + d.label);
        if (d.label == kImage)
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (d.label == kHealth) {
            // The colour is decided on the raw health word, not on the capitalised text in the
            // row. Anything other than "healthy", "starting" included, turns orange.
            const bool healthy = container_.health == u"healthy";
            SystemStyle::setTextTone(value, [healthy](const QPalette &p) {
                return healthy ? DockerWidgets::green(p) : SystemStyle::orange(p);
            });
        }
        grid_->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignTop);
        grid_->addWidget(value, row, 1, Qt::AlignLeft | Qt::AlignTop);
        ++row;
    }
}

QLabel *ContainerDetail::valueLabel(const QString &label) const
{
    // Gives null when the container has no such row. The label lives only until the next refresh,
    // so callers should look it up again rather than keep it.
    return gridHolder_->findChild<QLabel *>(QStringLiteral("value:") + label);
}

QList<ContainerDetail::Detail> ContainerDetail::details(const Core::Container &c)
{
    QList<Detail> rows;
    // Image and Status always have a row; the rows below appear only when the container carries a
    // value, so the grid has two to six rows.
    rows << Detail{kImage, c.image} << Detail{QStringLiteral("Status"), c.status};
    if (c.health)
        rows << Detail{kHealth, capitalisedWords(*c.health)};
    if (!c.hostPorts.isEmpty()) {
        QStringList ports;
        // Every published port is listed here: 8080 and 5432 read "8080, 5432".
        for (quint16 p : c.hostPorts)
            ports << QString::number(p);
        rows << Detail{QStringLiteral("Ports"), ports.join(QStringLiteral(", "))};
    }
    if (c.cpuPercent)
        rows << Detail{QStringLiteral("CPU"), cpuPercentString(*c.cpuPercent, 1)};
    if (c.memoryUsage)
        rows << Detail{QStringLiteral("Memory"), *c.memoryUsage};
    return rows;
}

QString ContainerDetail::capitalisedWords(const QString &text)
{
    // Lowering everything first means capitals inside a word are lost. Only white space starts a
    // new word, so "NOT-READY yet" becomes "not-ready yet" and then "Not-ready Yet".
    QString out = text.toLower();
    bool atStart = true;
    for (QChar &ch : out) {
        if (ch.isSpace()) {
            atStart = true;
        } else if (atStart) {
            ch = ch.toUpper();
            atStart = false;
        }
    }
    return out;
}
