#pragma once

#include "Core/CacheLocation.h"
#include "Core/Date.h"
#include "Core/DuplicateSet.h"
#include "Core/FileEntry.h"
#include "Core/LaunchItem.h"
#include "Core/Leftover.h"
#include "Ferrowick/engine/Workspace.h"
#include "Ferrowick/features/clean/CacheMeasurement.h"
#include "Ferrowick/features/clean/FileScanner.h"
#include "Ferrowick/features/clean/StorageStore.h"
#include "Ferrowick/services/Trash.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>

// The Clean section's state: which of the eight tools is shown, what the
// caches measured, what the scans found, what the user ticked, the
// uninstaller's state, the tool whose background work runs and the result
// banner. Every field changes on the GUI thread only; the disk work runs in
// the background and hands its results back. Nothing is ever deleted: every
// removal goes through the trash policy into the Trash.
class CleanStore : public QObject {
    Q_OBJECT
public:
    enum class Mode { caches, large, duplicates, downloads, leftovers, startup, storage, uninstall };
    static const QList<Mode> &allModes();
    // The tool's title, also its raw value.
    static QString rawValue(Mode m);
    static std::optional<Mode> modeFromRawValue(const QString &raw);

    using CacheMeasurement = ::CacheMeasurement;

    // The scans' arguments, as the Parts of the cleaner fix them.
    static constexpr quint64 largeFileMinimum = 104857600; // 100 MiB
    static constexpr qsizetype largeFileLimit = 300;
    static constexpr quint64 duplicateMinimum = 1048576; // 1 MiB
    static constexpr int quitChecks = 40;
    static constexpr std::chrono::milliseconds quitCheckInterval{250};

    // Moves paths from inside one root to the Trash, as Trash::move does.
    using TrashMover = std::function<Trash::Result(const Trash::Root &root, const QStringList &paths,
                                                   const QHash<QString, quint64> &sizes, bool strict,
                                                   const Trash::Identities &listed)>;

    // What the store reads and does outside itself; tests hand in their own.
    struct Environment {
        std::function<FileScanner::Places()> places;
        std::function<QList<RunningApplication>()> runningApplications;
        // The polite quit (force false) or a forced one.
        std::function<bool(const RunningApplication &, bool force)> terminate;
        std::function<bool(const RunningApplication &)> hasExited;
        std::function<QCoro::Task<>(std::chrono::milliseconds)> sleep;
        std::function<Core::Date()> now;
        // The disk work the store hands off; each is the desktop's own
        // unless a test hands in another. Any of them may run off the GUI
        // thread.
        TrashMover moveToTrash = &Trash::move;
        std::function<CacheMeasurement(const Core::CacheLocation &, const FileScanner::Places &)> measureCache =
            &CleanStore::measure;
        std::function<QList<FileScanner::InstalledApp>(const FileScanner::Places &)> installedApps =
            &FileScanner::installedApps;
        // What an application's own files occupy, in bytes.
        std::function<quint64(const QString &path)> appSize = [](const QString &path) {
            return Trash::allocatedSize(path);
        };
    };
    // The desktop's own, over `workspace` (which must outlive the store) and
    // the folders `places` reads.
    static Environment desktopEnvironment(Workspace &workspace, std::function<FileScanner::Places()> places);
    // Whether the process an application was found as is gone (or a zombie).
    static bool processExited(const RunningApplication &app);

    // Asks the user for a file or folder (start folder, message); nothing
    // when the user cancels. The pages install the real dialogs.
    using Chooser = std::function<std::optional<QString>(const QString &start, const QString &message)>;

    explicit CleanStore(Environment environment, QObject *parent = nullptr);

    // Fields.
    Mode mode() const { return mode_; }
    const QHash<QString, CacheMeasurement> &measurements() const { return measurements_; }
    const QSet<QString> &measuring() const { return measuring_; }
    const QSet<QString> &selectedCaches() const { return selectedCaches_; }
    const std::optional<QList<Core::FileEntry>> &large() const { return large_; }
    const std::optional<QList<Core::DuplicateSet>> &duplicates() const { return duplicates_; }
    const std::optional<QList<Core::FileEntry>> &downloads() const { return downloads_; }
    const std::optional<QList<Core::Leftover>> &leftovers() const { return leftovers_; }
    const std::optional<QList<Core::LaunchItem>> &startup() const { return startup_; }
    StorageStore &storage() const { return *storage_; }
    const QSet<QString> &loadedLabels() const { return loadedLabels_; }
    const QSet<QString> &selectedFiles() const { return selectedFiles_; }
    std::optional<Mode> busy() const { return busy_; }
    const std::optional<QString> &lastResult() const { return lastResult_; }
    bool lastResultIsError() const { return lastResultIsError_; }
    const std::optional<FileScanner::UninstallPlan> &plan() const { return plan_; }
    int oldDownloadDays() const { return oldDownloadDays_; }
    bool scanRunning() const { return scanStop_.has_value() && !scanStop_->stop_requested(); }
    const std::optional<QList<FileScanner::InstalledApp>> &apps() const { return apps_; }
    const QString &appQuery() const { return appQuery_; }
    bool appsBySize() const { return appsBySize_; }
    bool quitTimedOut() const { return quitTimedOut_; }

    // What the pages set.
    void setMode(Mode m);
    void setSelectedCaches(const QSet<QString> &ids);
    void setSelectedFiles(const QSet<QString> &paths);
    void setOldDownloadDays(int days);
    void setAppQuery(const QString &query);
    void setAppsBySize(bool bySize);
    void setQuitTimedOut(bool timedOut);
    void setLastResult(const std::optional<QString> &text, bool isError);
    // The caches pane's re-measure: forget every measurement and tick.
    void clearMeasurements();
    void setApplicationChooser(Chooser chooser) { appChooser_ = std::move(chooser); }

    quint64 totalMeasured() const;
    quint64 totalSelected() const;

    // Caches. Only the catalog's locations that exist on Linux are offered.
    static const QStringList &profileCacheNames();
    static QList<Core::CacheLocation> offeredLocations();
    static bool isOffered(const QString &id);
    // The existing folders one path of the Linux table stands for.
    static QStringList expandCachePath(const QString &path, const FileScanner::Places &places);
    // The location's cache folders that may be cleaned: each one, with its
    // symbolic links resolved, must be one of the places the Linux table
    // names for the location and still pass the strict trash policy.
    struct CacheRoots {
        QStringList roots;
        QList<Trash::Root> checked; // each of `roots` as it was when it was checked
        QString pointsTo;           // where a folder that leads to no such place resolves; empty when none does
        QString mountedOn;          // a folder another folder is mounted on; empty when none is
    };
    static CacheRoots cacheRoots(const Core::CacheLocation &location, const FileScanner::Places &places);
    static CacheMeasurement measure(const Core::CacheLocation &location, const FileScanner::Places &places);
    // The name of a running application that owns the location.
    std::optional<QString> runningOwner(const Core::CacheLocation &location) const;
    void measureCaches(bool onlyMissing);
    void cleanSelectedCaches();
    // Cleans the given locations afresh (the palette's clean) and reports
    // the result on the banner; the bytes freed.
    QCoro::Task<quint64> cleanCaches(QStringList ids);

    // Scans.
    void scan(Mode mode);
    void cancelScan();
    void trashSelected(const QHash<QString, quint64> &sizes);

    // Startup items.
    void removeStartupItem(const Core::LaunchItem &item);

    // Uninstaller.
    QList<FileScanner::InstalledApp> filteredApps() const;
    QCoro::Task<> loadApps();
    void chooseApp();
    void planUninstall(const QString &path);
    // The review's "Cancel": no plan, and no quit time-out either.
    void cancelPlan();
    void uninstall(bool force);

    // The banner's text for a move to the Trash.
    static QString summary(const Trash::Result &result);

signals:
    void modeChanged();
    void measurementsChanged();
    void measuringChanged();
    void selectedCachesChanged();
    void largeChanged();
    void duplicatesChanged();
    void downloadsChanged();
    void leftoversChanged();
    void startupChanged();
    void loadedLabelsChanged();
    void selectedFilesChanged();
    void busyChanged();
    void lastResultChanged();
    void planChanged();
    void oldDownloadDaysChanged();
    void appsChanged();
    void appQueryChanged();
    void appsBySizeChanged();
    void quitTimedOutChanged();

private:
    struct ScanResult;
    static ScanResult runScan(Mode mode, int days, const FileScanner::Places &places, Core::Date now,
                              std::stop_token stop);
    void storeScan(const ScanResult &result);
    void finishScan(Mode mode);
    void report(const Trash::Result &result);
    void prune(const QSet<QString> &gone);
    FileScanner::Places places() const;
    QCoro::Task<> measureQueue(QList<Core::CacheLocation> targets);
    QCoro::Task<> waitAndRemove(FileScanner::UninstallPlan plan, QList<RunningApplication> running);

    void setBusy(std::optional<Mode> busy);
    void setPlan(const std::optional<FileScanner::UninstallPlan> &plan);
    void setMeasurements(const QHash<QString, CacheMeasurement> &m);
    void setMeasuring(const QSet<QString> &ids);
    void setLarge(const std::optional<QList<Core::FileEntry>> &v);
    void setDuplicates(const std::optional<QList<Core::DuplicateSet>> &v);
    void setDownloads(const std::optional<QList<Core::FileEntry>> &v);
    void setLeftovers(const std::optional<QList<Core::Leftover>> &v);
    void setStartup(const std::optional<QList<Core::LaunchItem>> &v);
    void setLoadedLabels(const QSet<QString> &v);
    void setApps(const std::optional<QList<FileScanner::InstalledApp>> &v);
    // Moves each path from inside the folder it was found in (`rootOf`), one
    // call per run of paths in the same folder; a path without one is refused.
    static Trash::Result moveBelow(const TrashMover &move, const QHash<QString, Trash::Root> &rootOf,
                                   const QStringList &paths, const QHash<QString, quint64> &sizes, bool strict,
                                   const Trash::Identities &listed);
    // What the list that shows `path` (the shown tool's first) found: the
    // folder it was found in and which file it was.
    struct Listed {
        Trash::Root root;
        std::optional<Platform::FileIdentity> identity;
    };
    Listed listedAs(const QString &path) const;

    Environment env_;
    Chooser appChooser_;

    Mode mode_ = Mode::caches;
    QHash<QString, CacheMeasurement> measurements_;
    QSet<QString> measuring_;
    QSet<QString> selectedCaches_;
    std::optional<QList<Core::FileEntry>> large_;
    std::optional<QList<Core::DuplicateSet>> duplicates_;
    std::optional<QList<Core::FileEntry>> downloads_;
    std::optional<QList<Core::Leftover>> leftovers_;
    std::optional<QList<Core::LaunchItem>> startup_;
    // The folders each scan found its list in, as they were then.
    struct Scanned {
        QList<Trash::Root> roots;
        Trash::Identities identities;
    };
    QHash<int, Scanned> scanned_; // by Mode
    StorageStore *storage_ = nullptr;
    QSet<QString> loadedLabels_;
    QSet<QString> selectedFiles_;
    std::optional<Mode> busy_;
    std::optional<QString> lastResult_;
    bool lastResultIsError_ = false;
    std::optional<FileScanner::UninstallPlan> plan_;
    int oldDownloadDays_ = 90;
    std::optional<std::stop_source> scanStop_;
    std::optional<QList<FileScanner::InstalledApp>> apps_;
    QString appQuery_;
    bool appsBySize_ = false;
    bool quitTimedOut_ = false;
};
