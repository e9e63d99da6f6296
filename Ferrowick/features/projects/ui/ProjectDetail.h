#pragma once

#include "Core/ListeningPort.h"
#include "Core/Project.h"

#include <QWidget>

#include <functional>
#include <optional>

class ProjectsStore;
class LogView;
class ProjectCleanup;
class QLabel;
class QPushButton;

// The right-hand pane of the projects page for one project: its name and
// folder, Open while it serves, Start/Stop, the cleanup section and the live
// log of its latest run. Everything shown is derived from the projects store
// and the ports of the latest pass.
class ProjectDetail : public QWidget {
    Q_OBJECT
public:
    explicit ProjectDetail(ProjectsStore &store, QWidget *parent = nullptr);

    // Opens the running project's address; the page sets it.
    std::function<void(const QString &url)> onOpenAddress;

    void setProject(const Core::Project &project);
    // The ports a pass found listening, where a running project's address is.
    void setPorts(const QList<Core::ListeningPort> &ports);
    const std::optional<Core::Project> &project() const { return project_; }

    static inline const QString runningPlaceholder = QStringLiteral("Waiting for output\u2026");
    static inline const QString idlePlaceholder =
        QStringLiteral("Start the project to see its log here. Servers started in a terminal only show logs when "
                       "restarted from Ferrowick.");

    // The lines as the log view shows them: the view lays out every
    // character, so a line of tens of thousands of characters (output
    // without line breaks) is shown cut short.
    static QStringList shownLines(const QStringList &lines);

    QPushButton *openButton() const { return open_; }
    QPushButton *toggleButton() const { return toggle_; }
    LogView *logView() const { return log_; }
    ProjectCleanup *cleanup() const { return cleanup_; }

    void toggle();
    void openInBrowser();

private:
    void refresh();
    void reloadLog();

    ProjectsStore &store_;
    QList<Core::ListeningPort> ports_;
    std::optional<Core::Project> project_;
    std::optional<QString> url_;
    QLabel *name_ = nullptr;
    QLabel *cwd_ = nullptr;
    QPushButton *open_ = nullptr;
    QPushButton *toggle_ = nullptr;
    ProjectCleanup *cleanup_ = nullptr;
    LogView *log_ = nullptr;
};
