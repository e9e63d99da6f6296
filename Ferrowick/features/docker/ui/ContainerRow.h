#pragma once

#include "Core/Container.h"

#include <QColor>
#include <QPalette>
#include <QWidget>

#include <optional>

class DockerStore;
class QLabel;
class QToolButton;
class Spinner;

class ElidedLabel;

// One container in the Docker page's list: its state colour, name, image and
// status, up to two published ports, its memory and a start or stop button
// (a spinner while an action runs on it).
class ContainerRow : public QWidget {
    Q_OBJECT
public:
    ContainerRow(DockerStore &store, const Core::Container &container, QWidget *parent = nullptr);

    const Core::Container &container() const { return container_; }
    // Redraws from a newer copy of the container and the store's busy set.
    void setContainer(const Core::Container &container);
    void refresh();

    // What the row shows, for a container.
    static QString symbol(const Core::Container &container);
    static QColor symbolColour(const Core::Container &container, const QPalette &palette);
    static QString subtitle(const Core::Container &container);
    static QString portsText(const Core::Container &container);
    static std::optional<QString> memoryText(const Core::Container &container);

    QToolButton *actionButton() const { return action_; }
    Spinner *spinner() const { return spinner_; }

private:
    DockerStore &store_;
    Core::Container container_;
    QLabel *icon_ = nullptr;
    ElidedLabel *name_ = nullptr;
    ElidedLabel *subtitle_ = nullptr;
    QLabel *ports_ = nullptr;
    QLabel *memory_ = nullptr;
    QToolButton *action_ = nullptr;
    Spinner *spinner_ = nullptr;
};
