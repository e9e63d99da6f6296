#pragma once

#include "Core/Date.h"
#include "Core/DuplicateSet.h"
#include "Core/FileEntry.h"
#include "Core/Leftover.h"
#include "Ferrowick/features/clean/CleanEnvironment.h"
#include "Ferrowick/features/clean/CleanSection.h"
#include "Ferrowick/features/clean/FileScanner.h"
#include "Ferrowick/services/Trash.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>
#include <stop_token>

// What a scan found: only the list of its tool is set, with the folders it
// was found in and which file each entry was, as they were when found.
struct ScanFindings {
    std::optional<QList<Core::FileEntry>> files;   // large files or old downloads
    std::optional<QString> downloadsFolderMissing; // the folder, when it could not be listed
    std::optional<QList<Core::DuplicateSet>> duplicates;
    std::optional<QList<Core::Leftover>> leftovers;
    std::optional<FileScanner::StartupScan> startup;
    QList<Trash::Root> roots;
    Trash::Identities identities;
};

// A tool that scans the disk in the background and keeps what it found,
// and where: whatever it later moves stays inside the folders its scan
// found it in, and is still the file the scan saw. GUI thread only.
class ScanStore : public QObject {
    Q_OBJECT
public:
    using Mode = CleanSection::Mode;
    // The scans' arguments.
    static constexpr quint64 largeFileMinimum = 104857600; // 100 MiB
    static constexpr qsizetype largeFileLimit = 300;
    static constexpr quint64 duplicateMinimum = 1048576; // 1 MiB

    Mode mode() const { return mode_; }
    // Scans in the background; a scan of any tool stops the one running.
    void scan();
    // Keeps `found` as this tool's list, as a finished scan does.
    void take(const ScanFindings &found);

    // What a tool's scan finds, off the GUI thread.
    static ScanFindings runScan(Mode mode, int days, const FileScanner::Places &places, Core::Date now,
                                std::stop_token stop);

protected:
    ScanStore(Mode mode, CleanEnvironment environment, CleanSection &section, QObject *parent);

    // The folder the list found `path` in and which file it was; an empty
    // root when the list does not hold it.
    struct Listed {
        Trash::Root root;
        std::optional<Platform::FileIdentity> identity;
    };
    Listed listedAs(const QString &path) const;

    virtual bool holds(const QString &path) const = 0;
    virtual void keep(const ScanFindings &found) = 0;
    virtual int scanDays() const { return 0; }

    CleanEnvironment env_;
    CleanSection &section_;

private:
    Mode mode_;
    QList<Trash::Root> roots_;
    Trash::Identities identities_;
};
