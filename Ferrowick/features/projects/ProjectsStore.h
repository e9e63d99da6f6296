#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

// The user's project folders and the process trees of running projects.
class ProjectsStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList roots READ roots NOTIFY rootsChanged)
public:
    explicit ProjectsStore(QObject *parent = nullptr);

    const QStringList &roots() const { return roots_; }
    const QSet<QString> &running() const { return running_; }
    const QHash<QString, QSet<qint32>> &pidTrees() const { return pidTrees_; }

    // Recomputes every running project's process tree.
    void refreshPidTrees();
    // Ends every running project's process tree (at quit).
    void stopAll();

signals:
    void rootsChanged();
    void runningChanged();
    void pidTreesChanged();

private:
    QStringList roots_;
    QSet<QString> running_;
    QHash<QString, QSet<qint32>> pidTrees_;
};
