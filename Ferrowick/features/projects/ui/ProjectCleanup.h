#pragma once

#include "Core/ProjectArtifacts.h"
#include "Ferrowick/services/Trash.h"

#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class Spinner;

// The collapsible "Build & dependency folders" section of a project: finds
// the folders a build or a package install recreates, measures them off the
// GUI thread, lists them largest first with tick boxes and moves the ticked
// ones to the Trash. Moving is disabled while a project in the folder (or
// below it) runs.
class ProjectCleanup : public QWidget {
    Q_OBJECT
public:
    struct Item {
        Core::ProjectArtifact artifact;
        quint64 size = 0;
        std::optional<Platform::FileIdentity> identity; // which folder it was when found
    };

    // Finds and measures the artifacts of a folder, off the GUI thread;
    // stops early when asked.
    using Measurer = std::function<QList<Item>(const QString &cwd, std::stop_token stop)>;

    // Measures with `measure` below.
    explicit ProjectCleanup(QWidget *parent = nullptr);
    ProjectCleanup(Measurer measurer, QWidget *parent = nullptr);
    ~ProjectCleanup() override;

    // A new folder clears the message and loads again.
    void setCwd(const QString &cwd);
    void setLocked(bool locked);

    // Finds and measures the artifacts of `cwd`: nonzero sizes, largest first,
    // equal sizes in the finder's order. Stops early when asked.
    static QList<Item> measure(const QString &cwd, std::stop_token stop = {});
    // "Move <n> folder(s) to Trash (<size>)".
    static QString moveTitle(qsizetype count, quint64 bytes);
    // The line that reports a move.
    static QString resultLine(qint64 moved, quint64 freed, const QStringList &failures);

    const QList<Item> &items() const { return items_; }
    bool loading() const { return loading_; }
    bool expanded() const { return expanded_; }
    void setExpanded(bool expanded);
    QString message() const { return message_; }
    QPushButton *moveButton() const { return move_; }
    void selectAll();
    void setSelected(const QSet<QString> &paths);
    void moveSelected();

signals:
    // A load or a move finished (tests wait on it).
    void settled();

private:
    void load();
    void render();

    Measurer measurer_;
    QString cwd_;
    bool locked_ = false;
    QList<Item> items_;
    Trash::Root root_; // the project folder as it was when the items were found in it
    bool loading_ = false;
    QSet<QString> selected_;
    bool expanded_ = false;
    QString message_;
    int loadGeneration_ = 0;
    std::shared_ptr<std::stop_source> stop_;

    QToolButton *header_ = nullptr;
    Spinner *spinner_ = nullptr;
    QLabel *total_ = nullptr;
    QWidget *content_ = nullptr;
    QVBoxLayout *rows_ = nullptr;
    QLabel *empty_ = nullptr;
    QWidget *actions_ = nullptr;
    QPushButton *move_ = nullptr;
    QLabel *lockNote_ = nullptr;
    QLabel *messageLabel_ = nullptr;
};
