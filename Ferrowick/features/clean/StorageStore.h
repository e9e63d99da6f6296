#pragma once

#include "Ferrowick/features/clean/StorageItem.h"
#include "Ferrowick/features/clean/TrashDoor.h"
#include "Ferrowick/services/Trash.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <stop_token>

// The storage map: one folder's entries with the space each occupies,
// measured in the background at most four at a time. Visited folders are
// remembered until a move to the Trash or a new root. GUI thread only.
class StorageStore : public QObject {
    Q_OBJECT
public:
    static constexpr int maxMeasurements = 4;

    // Asks the user for a folder (start folder, message); nothing when the
    // user cancels. The page installs the real dialog.
    using FolderChooser = std::function<std::optional<QString>(const QString &start, const QString &message)>;
    // Measures one entry; stops early when asked.
    using Measure = std::function<quint64(const QString &path, std::stop_token stop)>;
    // Moves paths from inside a root to the Trash, as Trash::move does.
    using Move = TrashDoor::Mover;

    // Rooted at the user's home folder.
    explicit StorageStore(QObject *parent = nullptr);
    StorageStore(const QString &home, Measure measure, QObject *parent = nullptr);
    StorageStore(const QString &home, Measure measure, Move move, QObject *parent = nullptr);

    const QString &base() const { return base_; }
    const QString &current() const { return current_; }
    const QList<StorageItem> &items() const { return items_; }
    bool loading() const { return loading_; }
    bool isCached(const QString &folder) const { return cache_.contains(folder); }
    // Measurements started and not yet come back.
    int measurementsRunning() const { return running_; }

    // Shows a folder: from the remembered lists, else listed at once and
    // measured in the background. Takes its own copy of the path: a listener
    // of the signals sent on the way may replace the string the caller named
    // it by (the map rebuilds the tiles whose path it passes).
    void load(QString path);
    // Asks for a new root and shows it.
    void chooseFolder();
    // Moves one entry to the Trash (the policy decides) from inside the
    // folder it was listed in, while that is still the folder listed, then
    // calls `completion` on the GUI thread with the outcome.
    void trash(const StorageItem &item, std::function<void(const Trash::Result &)> completion);
    // The folders from the root down to the one shown.
    QStringList crumbs() const;
    // The folders from `base` down to `current`; only `current` when it does
    // not lie below `base`.
    static QStringList crumbs(const QString &base, const QString &current);

    void setFolderChooser(FolderChooser chooser) { chooser_ = std::move(chooser); }

signals:
    void baseChanged();
    void currentChanged();
    void itemsChanged();
    void loadingChanged();

private:
    void setCurrent(const QString &path);
    void setItems(const QList<StorageItem> &items);
    void setLoading(bool loading);
    void startNext();
    void measured(quint64 generation, const QString &path, quint64 bytes);

    QString base_;
    QString current_;
    QList<StorageItem> items_;
    bool loading_ = false;
    QHash<QString, QList<StorageItem>> cache_;
    // Each folder listed, as it was when listed: the entries shown move only
    // from inside it.
    QHash<QString, Trash::Root> listed_;
    Trash::Identities listedFiles_; // which file each entry shown was

    Measure measure_;
    TrashDoor door_;
    FolderChooser chooser_;
    // The measuring of the latest load: a result of an earlier generation is
    // never written.
    quint64 generation_ = 0;
    std::stop_source stop_;
    QString measuredFolder_;
    QStringList queue_;
    int running_ = 0;
};
