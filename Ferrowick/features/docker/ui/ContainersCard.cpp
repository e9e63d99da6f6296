#include "Ferrowick/features/docker/ui/ContainersCard.h"

#include "Ferrowick/features/docker/DockerStore.h"
#include "Ferrowick/model/AppModel.h"

#include <QLabel>

#include <algorithm>

ContainersCard::ContainersCard(AppModel &model, QWidget *parent)
    : SectionCard(QStringLiteral("Containers"), [&model] { model.setSelection(Section::docker); }, parent),
      model_(model)
{
    line_ = addLine();
    connect(&model_.docker(), &DockerStore::containersChanged, this, &ContainersCard::refresh);
    refresh();
}

QString ContainersCard::containersText(bool installed, std::optional<bool> available,
                                       const QList<Core::Container> &containers)
{
    if (!installed)
        return QStringLiteral("Docker isn't installed.");
    if (available == false)
        return QStringLiteral("Docker isn't running.");
    const auto running = std::count_if(containers.cbegin(), containers.cend(),
                                       [](const Core::Container &c) { return c.state == u"running"; });
    const auto stopped = containers.size() - running;
    return QStringLiteral("%1 running \u00B7 %2 stopped").arg(running).arg(stopped);
}

void ContainersCard::refresh()
{
    const DockerStore &docker = model_.docker();
    line_->setText(containersText(docker.installed(), docker.available(), docker.containers()));
}

QString ContainersCard::line() const { return line_->text(); }
