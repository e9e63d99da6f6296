#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QStringList>
#include <QTimer>

namespace Platform {

// Follows the applications folders of the data folders (the user's first),
// so desktop entries installed, removed or edited while we run are seen.
// Every folder of each applications tree is watched: packages and installers
// write an entry by renaming it into place. The user's own entries are
// watched one by one as well, since an editor may rewrite one in place. A
// missing applications folder is followed through its nearest existing
// parent until it appears. A burst of changes comes out as one `changed`.
class ApplicationFolders : public QObject {
    Q_OBJECT
public:
    explicit ApplicationFolders(const QStringList &dataDirsInPriorityOrder, QObject *parent = nullptr);

    // What is watched now: folders, then files.
    QStringList watched() const;

signals:
    void changed();

private:
    void arm();

    QStringList appsDirs_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
};

} // namespace Platform
