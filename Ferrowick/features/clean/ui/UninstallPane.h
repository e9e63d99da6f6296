#pragma once

#include "Ferrowick/features/clean/FileScanner.h"
#include "Ferrowick/features/clean/ui/CleanActions.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

class CleanSection;
class UninstallStore;
class ContentUnavailableView;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class SegmentedControl;

// The applications of the uninstaller's list, as the store filters and
// sorts them.
class AppListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { PathRole = Qt::UserRole + 1, BundleRole, VersionRole, SizeRole, MeasuredRole };
    explicit AppListModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}
    void setApps(const QList<FileScanner::InstalledApp> &apps);
    const QList<FileScanner::InstalledApp> &apps() const { return apps_; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<FileScanner::InstalledApp> apps_;
};

// Draws one application: icon, name over identifier, version, size (a
// spinner until measured) and a trash symbol that turns red under the
// pointer. The whole row is one button.
class AppRow : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int height = 50;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The searchable, sortable list of installed applications with the
// toolbar above it; a click plans the uninstall of that application.
class AppList : public QWidget {
    Q_OBJECT
public:
    AppList(UninstallStore &store, CleanSection &section, QWidget *parent = nullptr);

    // The empty list's title for a query as typed.
    static QString noMatchTitle(const QString &query);

    QLineEdit *searchField() const { return search_; }
    SegmentedControl *sortPicker() const { return sort_; }
    QLabel *countLabel() const { return count_; }
    QAbstractButton *rescanButton() const { return rescan_; }
    QPushButton *chooseButton() const { return choose_; }
    QListView *listView() const { return list_; }
    AppListModel *model() const { return model_; }
    ContentUnavailableView *emptyView() const { return empty_; }
    QString progressText() const;
    bool showsList() const;
    bool showsProgress() const;

    void refresh();

private:
    UninstallStore &store_;
    CleanSection &section_;
    QLineEdit *search_ = nullptr;
    SegmentedControl *sort_ = nullptr;
    QLabel *count_ = nullptr;
    QAbstractButton *rescan_ = nullptr;
    QPushButton *choose_ = nullptr;
    QStackedWidget *stack_ = nullptr;
    QListView *list_ = nullptr;
    AppListModel *model_ = nullptr;
    ContentUnavailableView *empty_ = nullptr;
    QWidget *progress_ = nullptr;
    QLabel *progressText_ = nullptr;
};

// The dashed outline over the list while a drag hovers it.
class DropOverlay : public QWidget {
    Q_OBJECT
public:
    explicit DropOverlay(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// "Uninstaller": the application list, or the review of one application's
// plan with the button that moves it and its leftovers to the Trash after a
// confirmation. Launchers (.desktop) and AppImages dropped on the list are
// planned like a click.
class UninstallPane : public QWidget {
    Q_OBJECT
public:
    UninstallPane(UninstallStore &store, CleanSection &section, CleanActions actions, QWidget *parent = nullptr);

    // The path of the first dropped URL that names a launcher or an
    // AppImage (the extension compared exactly), or nothing.
    static std::optional<QString> droppedApp(const QList<QUrl> &urls);
    static QString countSentence(const FileScanner::UninstallPlan &plan);
    static QString agentNote(qsizetype agents);

    bool reviewing() const;
    bool targeted() const { return targeted_; }
    AppList *appList() const { return list_; }
    bool running() const;
    QString mainButtonTitle() const;
    Confirmation confirmation() const;
    QStringList reviewRows() const { return reviewRows_; }
    // What each row is ("the application", "the launcher", "settings", …).
    QStringList reviewKinds() const { return reviewKinds_; }
    // How a Flatpak or snap application is removed instead; empty otherwise.
    QString packagedNoteText() const;
    QString agentNoteText() const;
    QPushButton *mainButton() const { return main_; }
    QPushButton *cancelButton() const { return cancel_; }
    QLabel *runningLabel() const { return running_; }

protected:
    void showEvent(QShowEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void buildReview();
    void askToUninstall();

    UninstallStore &store_;
    CleanSection &section_;
    CleanActions actions_;
    bool targeted_ = false;
    bool confirming_ = false;
    QStackedWidget *stack_ = nullptr;
    AppList *list_ = nullptr;
    QWidget *review_ = nullptr;
    QVBoxLayout *reviewLayout_ = nullptr;
    QStringList reviewRows_;
    QStringList reviewKinds_;
    QLabel *packagedNote_ = nullptr;
    QLabel *agentNote_ = nullptr;
    QLabel *running_ = nullptr;
    QPushButton *cancel_ = nullptr;
    QPushButton *main_ = nullptr;
    QWidget *overlay_ = nullptr;
};
