#pragma once

#include "Core/Container.h"
#include "Ferrowick/ui/CannotOpen.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class ContainerDetail;
class ContentUnavailableView;
class DockerStore;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QMessageBox;
class QStackedWidget;
class QToolButton;

// The page of the docker section: containers grouped by compose project with
// their actions, the selected container's details and logs, Homebrew's
// services, and what is wrong when docker is missing or not running.
// Everything it shows and changes lives in the docker store; the page tells
// the store while it is on screen, which makes the store refresh every 5 s
// with figures and Homebrew's list.
class DockerView : public QWidget {
    Q_OBJECT
public:
    explicit DockerView(DockerStore &store, QWidget *parent = nullptr);
    ~DockerView() override;

    static inline const QString standaloneGroup = QStringLiteral("Standalone");
    // Where "Get Docker Desktop" leads.
    static inline const QString downloadURL = QStringLiteral("https://docs.docker.com/desktop/setup/install/linux/");

    // A container's group: its compose project, else "Standalone".
    static QString group(const Core::Container &container);
    // The distinct groups, ascending by plain string order, "Standalone" last.
    static QStringList groups(const QList<Core::Container> &containers);

    // Opens the page's links; tests replace it.
    LinkOpener openLink = desktopLinkOpener();

    DockerStore &store() const { return store_; }
    // The whole page is the unavailable view (docker unavailable, no Homebrew services).
    bool showsUnavailable() const;
    ContentUnavailableView *unavailableView() const { return unavailable_; }
    QListWidget *list() const { return list_; }
    // The detail pane of the selected container; none while "Select a container" shows.
    ContainerDetail *detail() const;
    QToolButton *refreshButton() const { return refresh_; }
    static inline const QString failureTitle = QStringLiteral("Docker Command Failed");
    static inline const QString noticeTitle = QStringLiteral("Starting Docker");
    // Room beside a window's title for its icon and title-bar buttons.
    static constexpr int titleBarRoom = 144;

    // The alert of a failure, or of a notice when no failure waits.
    QMessageBox *alert() const;
    // The list row of a container, a group header ("group:" + name), the
    // status row ("status") or a Homebrew service ("brew:" + name).
    QWidget *rowWidget(const QString &key) const;
    QListWidgetItem *item(const QString &key) const;

    // The menu a container's row opens; the caller owns it.
    QMenu *contextMenu(const Core::Container &container, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void syncContent();
    void syncList();
    void rebuildList(const QStringList &keys);
    void syncSelection();
    void syncDetail();
    void syncAlert();
    void fitAlertTitle();
    void selectionChangedByUser();
    void selectedIDChanged();
    void updateRowHeights();
    std::optional<Core::Container> selectedContainer() const;
    std::optional<Core::Container> containerWithID(const QString &id) const;
    QStringList entryKeys() const;
    QWidget *makeRow(const QString &key);

    DockerStore &store_;
    QStackedWidget *pages_ = nullptr;
    ContentUnavailableView *unavailable_ = nullptr;
    QListWidget *list_ = nullptr;
    QStackedWidget *detailPages_ = nullptr;
    ContentUnavailableView *noSelection_ = nullptr;
    QPointer<ContainerDetail> detail_;
    QToolButton *refresh_ = nullptr;
    QPointer<QMessageBox> alert_;
    bool alertShowsNotice_ = false;
    QStringList keys_;
    bool syncing_ = false;
};
