#pragma once

#include "Ferrowick/model/Section.h"
#include "Core/VitalsSample.h"
#include "Ferrowick/model/Snapshot.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class Sampler;
class LocalhostStore;
class ProjectsStore;
class DockerStore;
class CleanStore;
class VitalsStore;
class GuardStore;
class MemoryHistory;
class AppSettings;
class Workspace;

// The root of the application's state: one instance, owning every store and
// holding the latest snapshot and the flags that steer the main window.
class AppModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool paletteShown READ paletteShown WRITE setPaletteShown NOTIFY paletteShownChanged)
    Q_PROPERTY(bool welcomeShown READ welcomeShown WRITE setWelcomeShown NOTIFY welcomeShownChanged)
    Q_PROPERTY(bool windowVisible READ windowVisible WRITE setWindowVisible NOTIFY windowVisibleChanged)
public:
    // The notification's own click, as the notification server names it.
    static inline const QString defaultActionIdentifier = QStringLiteral("default");

    // The single instance, created on first use on the GUI thread.
    static AppModel &shared();
    static bool exists();

    // Builds a model; only `shared()` and tests call it.
    explicit AppModel(QObject *parent = nullptr);
    // With the clock the guard and the projects read instead of the system's
    // (tests and benchmarks that run simulated hours).
    explicit AppModel(std::function<Core::Date()> clock, QObject *parent = nullptr);
    ~AppModel() override;

    const Snapshot &snapshot() const { return snapshot_; }
    // Notifies on every assignment, changed or not.
    void setSnapshot(const Snapshot &snapshot);

    // Hands a finished sampler pass to everything that follows the machine,
    // each step done before the next: the snapshot (observers notified), the
    // vitals histories, the guard engine, then the widgets' file, which
    // reads what the steps before it stored.
    void publishPass(const Snapshot &snapshot, const std::optional<Core::VitalsSample> &vitals);

    std::optional<Section> selection() const { return selection_; }
    void setSelection(std::optional<Section> section);
    bool paletteShown() const { return paletteShown_; }
    void setPaletteShown(bool value);
    bool welcomeShown() const { return welcomeShown_; }
    void setWelcomeShown(bool value);
    bool windowVisible() const { return windowVisible_; }
    void setWindowVisible(bool value);

    Sampler &sampler() const { return *sampler_; }
    LocalhostStore &localhost() const { return *localhost_; }
    ProjectsStore &projects() const { return *projects_; }
    DockerStore &docker() const { return *docker_; }
    CleanStore &clean() const { return *clean_; }
    VitalsStore &vitals() const { return *vitals_; }
    GuardStore &guardStore() const { return *guardStore_; }
    // The recorded memory history the pages read.
    MemoryHistory &memoryHistory() const;
    AppSettings &settings() const { return *settings_; }

    // Starts the sampler, the docker loop and the guard engine, then applies
    // the task-bar policy and the appearance. Called once at launch.
    void start();

    void handleNotificationAction(const QString &action, const QHash<QString, QString> &userInfo);
    // The running applications the model acts on (the desktop's own unless a
    // test hands in another).
    Workspace &workspace() const;
    void setWorkspace(Workspace *workspace) { workspace_ = workspace; }

signals:
    void snapshotChanged();
    void selectionChanged();
    void paletteShownChanged();
    void welcomeShownChanged();
    void windowVisibleChanged();
    // Activate the application and show the main window.
    void showMainWindowRequested();

private:
    Snapshot snapshot_;
    std::optional<Section> selection_;
    bool paletteShown_ = false;
    bool welcomeShown_ = false;
    bool windowVisible_ = true;
    Sampler *sampler_ = nullptr;
    LocalhostStore *localhost_ = nullptr;
    ProjectsStore *projects_ = nullptr;
    DockerStore *docker_ = nullptr;
    CleanStore *clean_ = nullptr;
    VitalsStore *vitals_ = nullptr;
    GuardStore *guardStore_ = nullptr;
    AppSettings *settings_ = nullptr;
    Workspace *workspace_ = nullptr;
};
