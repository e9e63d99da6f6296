#pragma once

#include "Core/VitalsSample.h"
#include "Ferrowick/model/AppEnvironment.h"
#include "Ferrowick/model/Section.h"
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

    // Builds the model and its stores over `environment`, whose workspace,
    // defaults and notifications must outlive the model. The environment's
    // clock, when given, is the one the guard and the projects read instead
    // of the system's (tests and benchmarks that run simulated hours).
    explicit AppModel(AppEnvironment environment, QObject *parent = nullptr);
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
    // The running applications the model acts on.
    Workspace &workspace() const { return *environment_.workspace; }
    // What the model was built over.
    const AppEnvironment &environment() const { return environment_; }

signals:
    void snapshotChanged();
    void selectionChanged();
    void paletteShownChanged();
    void welcomeShownChanged();
    void windowVisibleChanged();
    // Activate the application and show the main window.
    void showMainWindowRequested();
    // Open the settings window (the palette's command).
    void settingsRequested();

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
    AppEnvironment environment_;
};
