/*
 * Puts one line about Docker on an overview card and keeps it in step with the store. Each of
 * three store signals leads to refresh, which hands the store's current values to containersText;
 * that function alone decides the wording.
 */
#include "Ferrowick/features/docker/ui/ContainersCard.h"

#include "Ferrowick/features/docker/DockerStore.h"

#include <QLabel>

#include <algorithm>

ContainersCard::ContainersCard(DockerStore &store, std::function<void()> showAll, QWidget *parent)
    : SectionCard(QStringLiteral("Containers"), QStringLiteral("Show all containers"), std::move(showAll), parent),
      store_(store)
{
    line_ = addLine();
    // The line reads all three: an engine found down leaves the (empty) list
    // as it was and notifies only its availability.
    connect(&store_, &DockerStore::installedChanged, this, &ContainersCard::refresh);
    connect(&store_, &DockerStore::availableChanged, this, &ContainersCard::refresh);
    connect(&store_, &DockerStore::containersChanged, this, &ContainersCard::refresh);
    refresh();
}

QString ContainersCard::containersText(bool installed, std::optional<bool> available,
                                       const QList<Core::Container> &containers)
{
    if (!installed)
        return QStringLiteral("Docker isn't installed.");
    // Only a known false counts as down. Before the first check the value is empty, which does not
    // equal false, so the counts are shown.
    if (available == false)
        return QStringLiteral("Docker isn't running.");
    const auto running = std::count_if(containers.cbegin(), containers.cend(),
                                       [](const Core::Container &c) { return c.state == u"running"; });
    // Every state but "running" counts as stopped, paused ones too: five containers with two
    // running read "2 running · 3 stopped".
    const auto stopped = containers.size() - running;
    return QStringLiteral("%1 running \u00B7 %2 stopped").arg(running).arg(stopped);
}

void ContainersCard::refresh()
{
    line_->setText(containersText(store_.installed(), store_.available(), store_.containers()));
}

QString ContainersCard::line() const { return line_->text(); }
