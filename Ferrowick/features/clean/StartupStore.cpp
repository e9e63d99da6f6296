/*
 * Keeps the startup entries and loaded labels of a scan and removes one entry at a time. A
 * finished scan arrives through keep(), and the setters signal only when something changed.
 * removeStartupItem() gathers the entry's root and identity on the GUI thread, then stops the item
 * and moves its file on a worker. Back on the GUI thread it reports to the banner and drops the
 * entry from both collections. holds() answers from the same list, so a removed entry gets no root
 * from listedAs() any more.
 */
#include "Ferrowick/features/clean/StartupStore.h"

#include "Ferrowick/engine/Strand.h"
#include "Ferrowick/services/BackgroundWork.h"

#include <algorithm>

namespace {

// One sentence, whatever systemctl printed.
QString startupRemovalResult(const Core::LaunchItem &item, FileScanner::StopResult stop)
{
    using Stop = FileScanner::StopResult;
    const bool unit = Platform::StartupItems::isUnitPath(item.path);
    const QString kind = unit ? QStringLiteral("user service ") : QStringLiteral("autostart entry ");
    switch (stop) {
    case Stop::stopped:
        return QStringLiteral("Stopped ") + item.label + QStringLiteral(" and moved its ") +
               (unit ? QStringLiteral("unit file") : QStringLiteral("autostart entry")) +
               QStringLiteral(" to the Trash.");
    case Stop::nothingToStop:
        return QStringLiteral("Moved the ") + kind + item.label + QStringLiteral(" to the Trash.");
    case Stop::failed:
        return QStringLiteral("Moved the ") + kind + item.label +
               QStringLiteral(" to the Trash, but systemd couldn't stop it.");
    case Stop::noServiceManager:
        return QStringLiteral("Moved the ") + kind + item.label +
               QStringLiteral(" to the Trash, but couldn't stop it without systemctl.");
    }
    // There is no default case: a result not named above would end here and leave the banner text
    // empty.
    return {};
}

} // namespace

StartupStore::StartupStore(CleanEnvironment environment, CleanSection &section, QObject *parent)
    : ScanStore(Mode::startup, std::move(environment), section, parent)
{
}

bool StartupStore::holds(const QString &path) const
{
    // Until a first scan is kept, items_ is absent and no path is held.
    return items_ &&
           std::any_of(items_->cbegin(), items_->cend(), [&](const Core::LaunchItem &i) { return i.path == path; });
}

void StartupStore::keep(const ScanFindings &found)
{
    // Findings without a startup list leave the present one as it is instead of clearing it.
    if (!found.startup)
        return;
    setItems(found.startup->items);
    setLoadedLabels(found.startup->loadedLabels);
}

void StartupStore::setItems(const std::optional<QList<Core::LaunchItem>> &items)
{
    // An absent list differs from an empty one, so a first scan that finds nothing still signals
    // and the page can tell "none" from "not scanned".
    if (items_ == items)
        return;
    items_ = items;
    emit startupChanged();
}

void StartupStore::setLoadedLabels(const QSet<QString> &labels)
{
    if (loadedLabels_ == labels)
        return;
    loadedLabels_ = labels;
    emit loadedLabelsChanged();
}

Confirmation StartupStore::removalConfirmation(const Core::LaunchItem &item)
{
    return {QStringLiteral("Remove ") + item.label + u'?',
            QStringLiteral("The job stops now and won't start at login. If the app that installed it "
                           "still exists, it may add it back the next time it runs."),
            QStringLiteral("Stop and Move to Trash")};
}

void StartupStore::removeStartupItem(const Core::LaunchItem &item)
{
    if (item.scope != Core::LaunchItem::Scope::user)
        return;
    struct Outcome {
        FileScanner::StopResult stop = FileScanner::StopResult::nothingToStop;
        Trash::Result result;
    };
    // Looked up now, because a new scan may replace the list before the worker runs.
    const Listed listed = listedAs(item.path);
    QHash<QString, Trash::Root> rootOf;
    // A path left out of the map comes back from TrashDoor::move() as a failure line; it is not
    // moved.
    if (!listed.root.path.isEmpty())
        rootOf.insert(item.path, listed.root);
    Trash::Identities identity;
    if (listed.identity)
        identity.insert(item.path, *listed.identity);
    BackgroundWork::run(
        Pools::user(), this,
        [item, places = env_.placesNow(), rootOf, identity, door = env_.trash()] {
            Outcome o;
            // The stop comes before the move, while the item's file is still in its place.
            o.stop = FileScanner::disableStartupItem(item, places);
            o.result = door.move(rootOf, {item.path}, {}, false, identity);
            return o;
        },
        [this, item](const Outcome &o) {
            const Trash::Result &r = o.result;
            // A failed move decides the banner text, whatever the stop gave; only a clean move
            // goes on to word the stop result.
            if (!r.failures.isEmpty()) {
                section_.setLastResult(QStringLiteral("Couldn't remove ") + item.label + QStringLiteral(": ") +
                                           r.failures.join(QStringLiteral("; ")),
                                       true);
            } else {
                // A failed stop leaves it running or set to start: an error.
                const bool stopped =
                    o.stop == FileScanner::StopResult::stopped || o.stop == FileScanner::StopResult::nothingToStop;
                section_.setLastResult(startupRemovalResult(item, o.stop), !stopped);
            }
            // One path was asked for, so any count but 1 leaves the entry listed.
            if (r.moved != 1)
                return;
            if (items_) {
                // The list may have been replaced since the removal began, so the entry is taken
                // out of the present one by its path.
                auto kept = *items_;
                kept.removeIf([&](const Core::LaunchItem &i) { return i.path == item.path; });
                setItems(kept);
            }
            // Edits a copy, which lets setLoadedLabels() compare old with new and stay silent if
            // the label was not loaded.
            auto labels = loadedLabels_;
            labels.remove(item.label);
            setLoadedLabels(labels);
        });
}
