#pragma once

#include "Core/AppGroup.h"
#include "Core/ProcessSample.h"
#include "Ferrowick/features/localhost/LANRelay.h"
#include "Ferrowick/model/PortRow.h"
#include "Ferrowick/model/ServerRows.h"
#include "Ferrowick/services/LinkOpener.h"
#include "Platform/desktop/FileManager.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ContainerPorts;
class PassFeed;
class ProjectProcesses;
class Workspace;
struct ListeningPorts;
struct Pass;

// Everything the application does with local servers: the server rows, the
// page's selection and system-port switch, the actions on a server, and
// sharing loopback-only servers on the local network through the LAN relay.
class LocalhostStore : public ServerRows {
    Q_OBJECT
    Q_PROPERTY(bool showSystem READ showSystem WRITE setShowSystem NOTIFY showSystemChanged)
public:
    // Opens a URL (the default browser, through a LinkOpener) and shows a
    // folder (the file manager); tests hand in recorders.
    // A revealer reports how the request ended through `done`.
    using FolderRevealer = std::function<void(const QString &folder, Platform::FileManager::Done done)>;
    // Asks the user to confirm sharing the port; `who` names the server.
    // True to share. Without one nothing is shared.
    using SharePrompt = std::function<bool(quint16 port, const QString &who)>;
    // This computer's LAN address, looked up afresh at each call.
    using LanLookup = std::function<std::optional<QString>()>;
    using Sleeper = std::function<QCoro::Task<>(std::chrono::milliseconds)>;
    // Sends one request to the loopback server at the port and gives the
    // start of its answer, or nothing. Blocking; called off the GUI thread.
    using PortQuestion = std::function<std::optional<QByteArray>(quint16 port, bool ipv6, const QByteArray &request)>;

    // How often a share checks that its server and network are still there.
    static constexpr std::chrono::milliseconds watchInterval{5000};

    explicit LocalhostStore(QObject *parent = nullptr);
    ~LocalhostStore() override;

    const std::optional<QString> &selectedID() const { return selectedID_; }
    void setSelectedID(const std::optional<QString> &id);
    bool showSystem() const { return showSystem_; }
    void setShowSystem(bool value);
    // Each local port shared on the LAN, with the port its relay listens on.
    const QHash<quint16, quint16> &shared() const { return shared_; }
    // The last sharing failure, or why a share stopped by itself.
    const std::optional<QString> &shareError() const { return shareError_; }
    void setShareError(const std::optional<QString> &message);
    // This computer's LAN address as last looked up.
    const std::optional<QString> &lanIP() const { return lanIP_; }
    LANRelay &relay() const { return *relay_; }

    // The one builder of server rows: one row per listening socket (never
    // this application's own) with a pass's process and group that hold it,
    // system rows dropped unless `showSystem`, sorted by port with ties in
    // the order the sockets were listed.
    QList<PortRow> rows(const QList<Core::ProcessSample> &processes, const QList<Core::AppGroup> &groups,
                        const ListeningPorts &listening, const QHash<QString, QSet<qint32>> &pidTrees,
                        const QHash<quint16, QString> &hostPortMap) const;
    // The builder's rows of `pass` with the followed process trees and
    // containers.
    QList<PortRow> rowsOf(const Pass &pass) const override;
    // The builder's rows for the latest pass, process trees and containers,
    // built again when one of them or `showSystem` changes; the page,
    // palette, tray menu, overview and widget all read these.
    const QList<PortRow> &currentRows() const override { return currentRows_; }
    // Keeps `currentRows` in step with the passes, the projects' process
    // trees and the containers, and stops listeners among the workspace's
    // processes. Called once, before any view listens, so views always read
    // the new rows.
    void follow(PassFeed &passes, Workspace &workspace, ProjectProcesses &projects, ContainerPorts &containers);

    // Opens http://localhost:<port> in the default browser.
    void open(quint16 port) const;
    // Puts http://localhost:<port> on the clipboard as plain text, alone.
    void copyURL(quint16 port) const;
    // Shows the listener's working folder in the file manager; nothing
    // without a process or a known folder.
    // `notOpened` hears the folder when nothing could open it.
    void revealFolder(const PortRow &row, std::function<void(const QString &folder)> notOpened = {}) const;
    // Stops the running container that publishes the port, else ends the
    // listening process alone (SIGTERM, then SIGKILL after the grace), and
    // only while it has the start time the snapshot read.
    void stop(const PortRow &row) const;

    // Shares the port on the LAN after the user confirms, or stops sharing
    // it when it is shared. A failure ends up in `shareError`.
    QCoro::Task<> toggleShare(quint16 port, PortRow row);
    // Every `watchInterval` while the port is shared: ends the share when
    // the server is gone (silently), when another process holds the port, or
    // when the LAN address changed (with a message).
    QCoro::Task<> watchShare(quint16 port);
    // Where other devices open the server: through the relay for a shared
    // loopback-only server, directly for one listening on all interfaces.
    std::optional<QString> lanURL(const Core::ListeningPort &port) const;

    static QString localURL(quint16 port);

    void setUrlOpener(LinkOpener opener) { openUrl_ = std::move(opener); }
    void setFolderRevealer(FolderRevealer revealer) { reveal_ = std::move(revealer); }
    void setSharePrompt(SharePrompt prompt) { prompt_ = std::move(prompt); }
    bool hasSharePrompt() const { return bool(prompt_); }
    // Replaces the relay and the address lookup (tests use loopback ones).
    void setNetwork(std::unique_ptr<LANRelay> relay, LanLookup lookup);
    void setSleeper(Sleeper sleeper) { sleep_ = std::move(sleeper); }
    // Replaces the question to a server about to be shared (tests whose
    // rows name no server of their own).
    void setPortQuestion(PortQuestion question) { ask_ = std::move(question); }

signals:
    void selectedIDChanged();
    void showSystemChanged();
    void sharedChanged();
    void shareErrorChanged();
    void lanIPChanged();
    // Nothing could open a link or folder the user asked for: a sentence
    // saying so and the link or path.
    void cannotOpen(const QString &sentence, const QString &target);
    // `currentRows` holds other rows.

private:
    void rebuildRows();
    void setLanIP(const std::optional<QString> &ip);
    void setShared(quint16 port, std::optional<quint16> listenPort);
    // Why the share of `port` must end now, if it must; empty text ends it
    // without a message.
    std::optional<QString> shareEnd(quint16 port) const;
    // Why the row's server may not be shared, judged by what it is: its
    // health, its process and environment, its container, and what it
    // answers when asked whether it is a debugger.
    QCoro::Task<std::optional<LANRelay::RelayError>> shareRefusal(const PortRow &row) const;

    PassFeed *passes_ = nullptr;
    Workspace *workspace_ = nullptr;
    ProjectProcesses *projects_ = nullptr;
    ContainerPorts *containers_ = nullptr;
    std::optional<QString> selectedID_;
    bool showSystem_ = false;
    QList<PortRow> currentRows_;
    QHash<quint16, quint16> shared_;
    std::optional<QString> shareError_;
    std::optional<QString> lanIP_;
    // Who listened on each shared port when the user shared it: pid and
    // start time (absent when the snapshot had not read the process).
    struct Owner {
        qint32 pid = 0;
        std::optional<Core::Date> startTime;
    };
    QHash<quint16, Owner> owners_;
    std::unique_ptr<LANRelay> relay_;
    LanLookup lanLookup_;
    LinkOpener openUrl_;
    FolderRevealer reveal_;
    SharePrompt prompt_;
    Sleeper sleep_;
    PortQuestion ask_;
};
