/*
 * Draws one container as a compact list row with a single start or stop button. The static helpers
 * turn a container into a symbol, a colour and texts without touching widgets, and refresh puts
 * their results on screen. The row works from its own copy of the container, replaced by
 * setContainer, while the busy state is read from the store each time. Palette changes and
 * busyChanged lead back to refresh.
 */
#include "Ferrowick/features/docker/ui/ContainerRow.h"

#include "Ferrowick/features/docker/DockerStore.h"
#include "Ferrowick/features/docker/ui/DockerWidgets.h"
#include "Ferrowick/ui/ElidedLabel.h"
#include "Ferrowick/ui/Spinner.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"
#include "Format/Format.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

ContainerRow::ContainerRow(DockerStore &store, const Core::Container &container, QWidget *parent)
    : QWidget(parent), store_(store), container_(container)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(10);

    const DockerWidgets::RowLead lead = DockerWidgets::addRowLead(row, this);
    icon_ = lead.icon;
    name_ = lead.title;
    subtitle_ = lead.caption;

    ports_ = DockerWidgets::plainLabel(QString(), SystemStyle::caption(), this);
    ports_->setObjectName(QStringLiteral("ports"));
    SystemStyle::setSecondaryText(ports_);
    row->addWidget(ports_);

    memory_ = DockerWidgets::plainLabel(QString(), SystemStyle::caption(), this);
    memory_->setObjectName(QStringLiteral("memory"));
    // The fixed width and right alignment keep the memory figures of different rows in one column
    // whatever their length.
    memory_->setFixedWidth(64);
    memory_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SystemStyle::setSecondaryText(memory_);
    row->addWidget(memory_);

    action_ = new QToolButton(this);
    action_->setAutoRaise(true);
    action_->setCursor(Qt::PointingHandCursor);
    action_->setIconSize(QSize(12, 12));
    connect(action_, &QToolButton::clicked, this, [this] {
        // The verb follows the state this row shows.
        store_.act(container_.isRunning() ? QStringLiteral("stop") : QStringLiteral("start"), container_);
    });
    row->addWidget(action_);
    spinner_ = new Spinner(this);
    row->addWidget(spinner_);

    SystemStyle::followPalette(this, [this](QWidget *) { refresh(); });
    connect(&store_, &DockerStore::busyChanged, this, &ContainerRow::refresh);
}

void ContainerRow::setContainer(const Core::Container &container)
{
    // The store's listing may bring the same values again; an equal copy leaves the row as it is.
    if (container == container_)
        return;
    container_ = container;
    refresh();
}

void ContainerRow::refresh()
{
    const QPalette &p = palette();
    icon_->setPixmap(Theme::symbol(symbol(container_), symbolColour(container_, p), 14, devicePixelRatioF()));
    name_->setText(container_.name);
    name_->setToolTip(container_.name);
    subtitle_->setText(subtitle(container_));
    ports_->setText(portsText(container_));
    // Without published ports the label is hidden rather than left empty, which also keeps it out
    // of the accessible description below.
    ports_->setVisible(!container_.hostPorts.isEmpty());
    const auto memory = memoryText(container_);
    memory_->setText(memory.value_or(QString()));
    memory_->setVisible(memory.has_value());
    setAccessibleName(container_.name);
    QStringList more{subtitle_->text()};
    // This has to follow the setVisible calls above. isHidden tells whether the label itself was
    // hidden, and so gives the right answer even while the row or its page is not on screen yet,
    // where isVisible would be false for both labels.
    for (const QLabel *figure : {ports_, memory_})
        if (!figure->isHidden())
            more << figure->text();
    setAccessibleDescription(more.join(QStringLiteral(", ")));

    const bool running = container_.isRunning();
    const QString help = running ? QStringLiteral("Stop") : QStringLiteral("Start");
    action_->setIcon(QIcon(Theme::symbol(running ? QStringLiteral("stop.fill") : QStringLiteral("play.fill"),
                                         Theme::primary(p), 12, devicePixelRatioF())));
    action_->setToolTip(help);
    action_->setAccessibleName(help);
    // Actions on a container are tracked by its id. While one runs, the spinner replaces the
    // button, so a second click cannot follow the first.
    const bool busy = store_.busy().contains(container_.id);
    action_->setVisible(!busy);
    spinner_->setVisible(busy);
}

QString ContainerRow::symbol(const Core::Container &container)
{
    return container.isDatabase() ? QStringLiteral("cylinder.split.1x2") : QStringLiteral("shippingbox");
}

QColor ContainerRow::symbolColour(const Core::Container &container, const QPalette &palette)
{
    // Running is checked first, so a stopped container is grey even if its last health was
    // "unhealthy".
    if (!container.isRunning())
        return Theme::secondary(palette);
    // Health is optional: a running container without a health check compares unequal to
    // "unhealthy" and is green, as is one that is still starting.
    return container.health == u"unhealthy" ? DockerWidgets::red(palette) : DockerWidgets::green(palette);
}

QString ContainerRow::subtitle(const Core::Container &container)
{
    // With the short image "postgres:16" and the status "Up 2 hours" this reads "postgres:16 · Up
    // 2 hours".
    return container.shortImage() + QStringLiteral(" \u00B7 ") + container.status;
}

QString ContainerRow::portsText(const Core::Container &container)
{
    QStringList shown;
    // Only the first two ports fit the row: 8080, 5432 and 9000 give ":8080 :5432". No ports give
    // an empty string.
    for (qsizetype i = 0; i < container.hostPorts.size() && i < 2; ++i)
        shown << u':' + QString::number(container.hostPorts[i]);
    return shown.join(u' ');
}

std::optional<QString> ContainerRow::memoryText(const Core::Container &container)
{
    // No reading is kept apart from a reading of zero: nullopt hides the label in refresh, while 0
    // bytes is still formatted and shown.
    if (!container.memoryBytes)
        return std::nullopt;
    // The formatter takes a signed count; larger readings do not occur.
    const quint64 bytes = std::min<quint64>(*container.memoryBytes, quint64(std::numeric_limits<qint64>::max()));
    return byteString(bytes);
}
