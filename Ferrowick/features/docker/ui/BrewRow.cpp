/*
 * Shows one Homebrew service as a list row and passes clicks on its switch to the store. The row
 * keeps its own copy of the service: setService replaces it, and refresh redraws everything from
 * that copy plus the store's busy set. A palette change or a change of the busy set also leads to
 * refresh, so no other method has to touch the widgets.
 */
#include "Ferrowick/features/docker/ui/BrewRow.h"

#include "Core/Text.h"
#include "Ferrowick/features/docker/DockerStore.h"
#include "Ferrowick/features/docker/ui/DockerWidgets.h"
#include "Ferrowick/ui/ElidedLabel.h"
#include "Ferrowick/ui/Spinner.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"
#include "Ferrowick/ui/ToggleSwitch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

BrewRow::BrewRow(DockerStore &store, const Core::BrewService &service, QWidget *parent)
    : QWidget(parent), store_(store), service_(service)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);

    const DockerWidgets::RowLead lead = DockerWidgets::addRowLead(row, this);
    icon_ = lead.icon;
    name_ = lead.title;
    state_ = lead.caption;

    switch_ = new ToggleSwitch(this);
    switch_->setFixedSize(30, 17); // the small switch
    connect(switch_, &ToggleSwitch::clicked, this, [this] {
        // The switch does not move by itself: it follows the next listing.
        switch_->setChecked(service_.running);
        store_.toggleBrew(service_);
    });
    row->addWidget(switch_);
    spinner_ = new Spinner(this);
    row->addWidget(spinner_);

    SystemStyle::followPalette(this, [this](QWidget *) { refresh(); });
    connect(&store_, &DockerStore::busyChanged, this, &BrewRow::refresh);
}

void BrewRow::setService(const Core::BrewService &service)
{
    // An equal copy is dropped here, so a listing that changed nothing costs no redraw.
    if (service == service_)
        return;
    service_ = service;
    refresh();
}

void BrewRow::refresh()
{
    const QPalette &p = palette();
    const QColor tone = service_.running ? DockerWidgets::green(p) : Theme::secondary(p);
    icon_->setPixmap(Theme::symbol(QStringLiteral("mug"), tone, 14, devicePixelRatioF()));
    // The name stays raw in the record: Homebrew is asked by it.
    const QString shown = Core::Text::displayable(service_.name);
    name_->setText(shown);
    state_->setText(stateText(service_));
    switch_->setChecked(service_.running);
    switch_->setAccessibleName(shown);
    setAccessibleName(shown);
    setAccessibleDescription(state_->text());
    // While the store lists this service's key as busy the spinner takes the switch's place, so it
    // cannot be clicked twice.
    const bool busy = store_.busy().contains(busyKey(service_));
    switch_->setVisible(!busy);
    spinner_->setVisible(busy);
}

QString BrewRow::stateText(const Core::BrewService &service)
{
    if (!service.running)
        return QStringLiteral("Stopped");
    // The pid is optional even for a running service. With pid 412 the text is "Running · PID
    // 412", without one just "Running".
    if (!service.pid)
        return QStringLiteral("Running");
    return QStringLiteral("Running \u00B7 PID ") + QString::number(*service.pid);
}

// Container rows look up ids and group headers look up project names in the same busy set; the
// prefix keeps a service apart from those.
QString BrewRow::busyKey(const Core::BrewService &service) { return DockerStore::brewKeyPrefix + service.name; }
