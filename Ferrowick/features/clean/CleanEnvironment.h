#pragma once

#include "Core/CacheLocation.h"
#include "Core/Date.h"
#include "Ferrowick/engine/Workspace.h"
#include "Ferrowick/features/clean/CacheScan.h"
#include "Ferrowick/features/clean/FileScanner.h"
#include "Ferrowick/features/clean/StorageStore.h"
#include "Ferrowick/features/clean/TrashDoor.h"
#include "Ferrowick/services/Trash.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>

// What the clean tools read and do outside themselves; tests hand in their
// own. Every tool's store gets its own copy.
struct CleanEnvironment {
    std::function<FileScanner::Places()> places;
    std::function<QList<RunningApplication>()> runningApplications;
    // The polite quit (force false) or a forced one.
    std::function<bool(const RunningApplication &, bool force)> terminate;
    std::function<bool(const RunningApplication &)> hasExited;
    // Empty: a timer that ends with the store.
    std::function<QCoro::Task<>(std::chrono::milliseconds)> sleep;
    std::function<Core::Date()> now;
    // The disk work the stores hand off; each is the desktop's own unless a
    // test hands in another. Any of them may run off the GUI thread.
    TrashDoor::Mover moveToTrash = &Trash::move;
    std::function<CacheMeasurement(const Core::CacheLocation &, const FileScanner::Places &)> measureCache =
        &CacheScan::measure;
    // The desktop identifiers of the applications whose caches a location
    // holds: while one runs, the location is not cleaned.
    std::function<QStringList(const Core::CacheLocation &)> cacheOwners = &CacheScan::owners;
    // What the storage map says an entry occupies.
    StorageStore::Measure measureStorage = [](const QString &path, std::stop_token stop) {
        return Trash::allocatedSize(path, stop);
    };
    std::function<QList<FileScanner::InstalledApp>(const FileScanner::Places &)> installedApps =
        &FileScanner::installedApps;
    // What an application's own files occupy, in bytes.
    std::function<quint64(const QString &path)> appSize = [](const QString &path) {
        return Trash::allocatedSize(path);
    };

    // The desktop's own, over `workspace` (which must outlive the stores)
    // and the folders `places` reads.
    static CleanEnvironment desktop(Workspace &workspace, std::function<FileScanner::Places()> places);

    // The folders, with the applications running now.
    FileScanner::Places placesNow() const;
    TrashDoor trash() const { return TrashDoor(moveToTrash); }
};
