/*
 * Shows a switch per application and edits a list of chosen ids that belongs to the caller.
 * refresh rebuilds the rows from the selection and the running apps; a click goes through
 * setChosen, which writes the new list through the binding and then shows what the binding
 * returns. Rows and switches are found again by object names derived from the id, so those names
 * must match between refresh and the lookups.
 */
#include "Ferrowick/features/guard/ui/AppPickerList.h"

#include "Ferrowick/ui/AppIcon.h"
#include "Ferrowick/ui/FormSection.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/ToggleSwitch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSet>
#include <QVBoxLayout>

AppPickerList::AppPickerList(Binding selection, AppCatalog catalog, QWidget *parent)
    : QWidget(parent), selection_(std::move(selection)), catalog_(std::move(catalog))
{
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(0);
    refresh();
    // Names and icons follow desktop entries edited while the list shows.
    if (catalog_.follow)
        catalog_.follow(this, [this] { refresh(); });
}

// With b and a selected, and a, this application and c running, the result is b, a, c. This
// application's id is filtered only from the running apps, not from the selection.
QStringList AppPickerList::bundleIDs(const QStringList &selection, const QList<RunningApplication> &running,
                                     const QString &ownBundleID)
{
    QStringList out;
    QSet<QString> seen;
    auto add = [&](const QString &id) {
        if (!seen.contains(id)) {
            seen.insert(id);
            out.append(id);
        }
    };
    for (const QString &id : selection)
        add(id);
    // Every running desktop application is an ordinary one: the workspace
    // lists only entries shown in menus.
    for (const RunningApplication &app : running)
        if (app.bundleID && *app.bundleID != ownBundleID)
            add(*app.bundleID);
    return out;
}

void AppPickerList::refresh()
{
    // Rows go later: a refresh may come from one of their own switches.
    while (QLayoutItem *item = rows_->takeAt(0)) {
        // Only rows have a widget; the stretch at the end does not. Detaching a row at once keeps
        // findChild from returning an old switch or row with the same name as its replacement.
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        // takeAt hands over the layout item, which does not own its widget, so the two are deleted
        // separately.
        delete item;
    }
    const QStringList chosen = selection_.get();
    listed_ =
        bundleIDs(chosen, catalog_.running ? catalog_.running() : QList<RunningApplication>{}, catalog_.ownBundleID);
    for (const QString &id : std::as_const(listed_)) {
        // A chosen app may no longer be installed; its row then shows the bare id, so it can still
        // be switched off.
        const auto app = catalog_.find ? catalog_.find(id) : std::nullopt;
        auto *label = new QWidget;
        auto *line = new QHBoxLayout(label);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto *icon = new AppIcon(app ? app->path : QString(), app.has_value());
        icon->setFixedSize(18, 18);
        line->addWidget(icon, 0, Qt::AlignVCenter);
        auto *name = new QLabel(app ? catalog_.displayName(id) : id);
        name->setObjectName(QStringLiteral("name"));
        name->setFont(SystemStyle::body());
        line->addWidget(name, 1, Qt::AlignVCenter);
        auto *toggle = new ToggleSwitch;
        toggle->setObjectName(id);
        toggle->setAccessibleName(name->text());
        toggle->setChecked(chosen.contains(id));
        connect(toggle, &ToggleSwitch::clicked, this, [this, id](bool on) { setChosen(id, on); });
        QWidget *row = FormSection::labelledRow(label, toggle);
        row->setObjectName(QStringLiteral("row:") + id);
        rows_->addWidget(row);
    }
    // Keeps the rows packed at the top; the next refresh takes it out with them.
    rows_->addStretch(1);
}

void AppPickerList::setChosen(const QString &bundleID, bool on)
{
    QStringList chosen = selection_.get();
    if (on) {
        chosen.append(bundleID);
    } else {
        chosen.removeAll(bundleID);
    }
    // The setter may cause a refresh that replaces all rows, as it does in GuardView through
    // meetingAppsChanged. The switch is therefore looked up after the call, and its state is read
    // back from the binding.
    selection_.set(chosen);
    if (ToggleSwitch *t = toggle(bundleID))
        t->setChecked(selection_.get().contains(bundleID));
}

// Null when the id has no row.
ToggleSwitch *AppPickerList::toggle(const QString &bundleID) const { return findChild<ToggleSwitch *>(bundleID); }

QString AppPickerList::rowName(const QString &bundleID) const
{
    // Goes through the row because the name labels of all rows share one object name.
    const QWidget *row = findChild<QWidget *>(QStringLiteral("row:") + bundleID);
    const auto *label = row ? row->findChild<QLabel *>(QStringLiteral("name")) : nullptr;
    return label ? label->text() : QString();
}
