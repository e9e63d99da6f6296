#pragma once

#include "Core/Container.h"
#include "Ferrowick/ui/SectionCard.h"

#include <functional>
#include <optional>

class DockerStore;
class QLabel;

// "Containers" on the overview: whether docker is there and running, else
// how many containers run and how many do not, from the store's first check
// on, whether or not the docker page was ever shown. "Show" opens the docker
// page.
class ContainersCard : public SectionCard {
    Q_OBJECT
public:
    // `showAll` opens the docker page.
    ContainersCard(DockerStore &store, std::function<void()> showAll, QWidget *parent = nullptr);

    static QString containersText(bool installed, std::optional<bool> available,
                                  const QList<Core::Container> &containers);

    void refresh();
    QString line() const;

private:
    DockerStore &store_;
    QLabel *line_ = nullptr;
};
