#pragma once

#include "Ferrowick/features/clean/ScanStore.h"

// A tool whose found files the user ticks and moves to the Trash. The
// ticks are the section's, shared with the other file lists.
class FileToolStore : public ScanStore {
    Q_OBJECT
public:
    const QSet<QString> &selectedFiles() const { return section_.selectedFiles(); }
    void setSelectedFiles(const QSet<QString> &paths) { section_.setSelectedFiles(paths); }
    // Moves the ticked paths among `sizes` (the rows shown) to the Trash;
    // ticks this list does not show stay as they are.
    void trashSelected(const QHash<QString, quint64> &sizes);

signals:
    void selectedFilesChanged();

protected:
    FileToolStore(Mode mode, CleanEnvironment environment, CleanSection &section, QObject *parent);
    // Drops what was moved away from the list.
    virtual void prune(const QSet<QString> &gone) = 0;
};

// The large files tool (and, below, the old downloads one): a list of files.
class FileListStore : public FileToolStore {
    Q_OBJECT
public:
    FileListStore(Mode mode, CleanEnvironment environment, CleanSection &section, QObject *parent = nullptr);
    const std::optional<QList<Core::FileEntry>> &files() const { return files_; }

signals:
    void filesChanged();

protected:
    bool holds(const QString &path) const override;
    void keep(const ScanFindings &found) override;
    void prune(const QSet<QString> &gone) override;
    void setFiles(const std::optional<QList<Core::FileEntry>> &files);

private:
    std::optional<QList<Core::FileEntry>> files_;
};

// The old downloads tool: the files of the Downloads folder untouched for
// more than a number of days.
class OldDownloadsStore : public FileListStore {
    Q_OBJECT
public:
    OldDownloadsStore(CleanEnvironment environment, CleanSection &section, QObject *parent = nullptr);
    int oldDownloadDays() const { return days_; }
    void setOldDownloadDays(int days);
    // The Downloads folder, when the last scan could not list it (missing
    // or unreadable): its list is empty for that reason.
    const std::optional<QString> &folderMissing() const { return folderMissing_; }

signals:
    void oldDownloadDaysChanged();
    void folderMissingChanged();

protected:
    void keep(const ScanFindings &found) override;
    int scanDays() const override { return days_; }

private:
    int days_ = 90;
    std::optional<QString> folderMissing_;
};

// The duplicates tool: sets of files with the same content; a scan ticks
// the copies it suggests removing.
class DuplicatesStore : public FileToolStore {
    Q_OBJECT
public:
    DuplicatesStore(CleanEnvironment environment, CleanSection &section, QObject *parent = nullptr);
    const std::optional<QList<Core::DuplicateSet>> &duplicates() const { return sets_; }

signals:
    void duplicatesChanged();

protected:
    bool holds(const QString &path) const override;
    void keep(const ScanFindings &found) override;
    void prune(const QSet<QString> &gone) override;

private:
    void setSets(const std::optional<QList<Core::DuplicateSet>> &sets);
    std::optional<QList<Core::DuplicateSet>> sets_;
};

// The leftovers tool: what removed applications left in the data folders.
class LeftoversStore : public FileToolStore {
    Q_OBJECT
public:
    LeftoversStore(CleanEnvironment environment, CleanSection &section, QObject *parent = nullptr);
    const std::optional<QList<Core::Leftover>> &leftovers() const { return leftovers_; }

signals:
    void leftoversChanged();

protected:
    bool holds(const QString &path) const override;
    void keep(const ScanFindings &found) override;
    void prune(const QSet<QString> &gone) override;

private:
    void setLeftovers(const std::optional<QList<Core::Leftover>> &leftovers);
    std::optional<QList<Core::Leftover>> leftovers_;
};
