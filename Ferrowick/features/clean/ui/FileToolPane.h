#pragma once

#include "Ferrowick/features/clean/FileToolStores.h"
#include "Ferrowick/features/clean/ui/CleanActions.h"
#include "Ferrowick/features/clean/ui/FileListModel.h"

#include <QWidget>
#include <optional>

class ContentUnavailableView;
class FileActionBar;
class QLabel;
class QListView;
class QStackedWidget;
class ScanningView;

// What every file tool of the clean page shares: the scan prompt until the
// tool has a result, the scanning view while its scan runs, the result as a
// list (or the empty view when it found nothing), and the action bar under
// it. A result on hand wins over a running scan, so a rescan keeps the old
// list until the new one arrives.
class FileToolPane : public QWidget {
    Q_OBJECT
public:
    enum class State { prompt, scanning, empty, list };

    State state() const { return state_; }
    CleanSection::Mode mode() const { return store_.mode(); }
    ContentUnavailableView *prompt() const { return prompt_; }
    ContentUnavailableView *emptyView() const { return empty_; }
    ScanningView *scanningView() const { return scanning_; }
    QListView *listView() const { return list_; }
    FileListModel *model() const { return model_; }
    FileActionBar *bar() const { return bar_; }

protected:
    FileToolPane(FileToolStore &store, CleanSection &section, CleanActions actions, ContentUnavailableView *prompt,
                 const QString &emptyTitle, const QString &explanation, bool showDate, QWidget *parent);

    // Hands the pane a new result: its rows and the files the bar acts on;
    // nothing when the tool has no result.
    void showResult(std::optional<QList<FileListModel::Row>> rows, const QList<Core::FileEntry> &files);
    void updateState();

    FileToolStore &store_;
    CleanSection &section_;
    CleanActions actions_;

private:
    State state_ = State::prompt;
    bool hasResult_ = false;
    QStackedWidget *stack_ = nullptr;
    ContentUnavailableView *prompt_ = nullptr;
    ContentUnavailableView *empty_ = nullptr;
    ScanningView *scanning_ = nullptr;
    QWidget *listPage_ = nullptr;
    QListView *list_ = nullptr;
    FileListModel *model_ = nullptr;
    FileActionBar *bar_ = nullptr;
};

// "Large Files" and "Old Downloads": one scan's files under a header.
class FileListPane : public FileToolPane {
    Q_OBJECT
public:
    // `title` is read again whenever the day count changes. Old Downloads
    // says so when there was no Downloads folder to look in.
    FileListPane(FileListStore &store, CleanSection &section, CleanActions actions, std::function<QString()> title,
                 const QString &empty, QWidget *parent = nullptr);

    void setFiles(const std::optional<QList<Core::FileEntry>> &files);
    QString title() const { return title_(); }

private:
    void followStore();
    FileListStore &listStore_;
    OldDownloadsStore *downloads_; // the old downloads' own, when this is that tool
    std::function<QString()> title_;
    QString empty_;
    std::optional<QList<Core::FileEntry>> files_;
};

// "Duplicates": one section per set of identical files.
class DuplicatesPane : public FileToolPane {
    Q_OBJECT
public:
    DuplicatesPane(DuplicatesStore &store, CleanSection &section, CleanActions actions, QWidget *parent = nullptr);
    void setSets(const std::optional<QList<Core::DuplicateSet>> &sets);
    static QString header(const Core::DuplicateSet &set);
};

// "Leftovers": support files of applications that are gone, without dates.
class LeftoversPane : public FileToolPane {
    Q_OBJECT
public:
    LeftoversPane(LeftoversStore &store, CleanSection &section, CleanActions actions, QWidget *parent = nullptr);
    void setLeftovers(const std::optional<QList<Core::Leftover>> &leftovers);
};
