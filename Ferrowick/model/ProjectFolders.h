#pragma once

#include <QStringList>

// The folders that hold the user's projects: the projects feature's reading
// of a pass. Like the home folder, they are the user's own files: a process
// left behind while working in one is an orphan to offer to quit.
struct ProjectFolders {
    QStringList roots;

    friend bool operator==(const ProjectFolders &, const ProjectFolders &) = default;
};
