#pragma once

#include "Core/LaunchItem.h"
#include "Ferrowick/features/clean/Confirmation.h"
#include "Ferrowick/features/clean/ScanStore.h"

// The startup items tool: the user's autostart entries and user services,
// which of them are loaded now, and the removal of one (stopped, then its
// file moved to the Trash from inside the folder it was found in).
class StartupStore : public ScanStore {
    Q_OBJECT
public:
    StartupStore(CleanEnvironment environment, CleanSection &section, QObject *parent = nullptr);

    const std::optional<QList<Core::LaunchItem>> &startup() const { return items_; }
    const QSet<QString> &loadedLabels() const { return loadedLabels_; }

    // What the user is asked before `item` is removed.
    static Confirmation removalConfirmation(const Core::LaunchItem &item);
    // Stops the item and moves its file to the Trash; a system item is
    // never touched. The outcome goes to the banner.
    void removeStartupItem(const Core::LaunchItem &item);

signals:
    void startupChanged();
    void loadedLabelsChanged();

protected:
    bool holds(const QString &path) const override;
    void keep(const ScanFindings &found) override;

private:
    void setItems(const std::optional<QList<Core::LaunchItem>> &items);
    void setLoadedLabels(const QSet<QString> &labels);

    std::optional<QList<Core::LaunchItem>> items_;
    QSet<QString> loadedLabels_;
};
