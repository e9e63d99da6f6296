#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>

// Which processes belong to a project the user runs here: the answer the
// server rows ask for to name a listener's project. The projects feature
// answers it.
class ProjectProcesses : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Each running project's id with the pids of its process tree.
    virtual const QHash<QString, QSet<qint32>> &pidTrees() const = 0;

signals:
    void pidTreesChanged();
};
