#pragma once

#include "Core/BrewService.h"

#include <QWidget>

class DockerStore;
class QLabel;
class Spinner;
class ToggleSwitch;

class ElidedLabel;

// One Homebrew service: its name, whether it runs (with its pid), and a
// switch that starts or stops it (a spinner while that runs). The switch
// only ever shows the service as the store last listed it.
class BrewRow : public QWidget {
    Q_OBJECT
public:
    BrewRow(DockerStore &store, const Core::BrewService &service, QWidget *parent = nullptr);

    const Core::BrewService &service() const { return service_; }
    void setService(const Core::BrewService &service);
    void refresh();

    static QString stateText(const Core::BrewService &service);
    static QString busyKey(const Core::BrewService &service);

    ToggleSwitch *toggle() const { return switch_; }
    Spinner *spinner() const { return spinner_; }

private:
    DockerStore &store_;
    Core::BrewService service_;
    QLabel *icon_ = nullptr;
    ElidedLabel *name_ = nullptr;
    ElidedLabel *state_ = nullptr;
    ToggleSwitch *switch_ = nullptr;
    Spinner *spinner_ = nullptr;
};
