#pragma once

#include "Core/LaunchItem.h"
#include "Ferrowick/features/clean/ui/CleanActions.h"

#include <QWidget>
#include <functional>
#include <optional>

class CleanSection;
class StartupStore;
class ContentUnavailableView;
class QAbstractButton;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class ScanningView;

// One startup job: its icon, name, whether it runs or is disabled, how it
// starts, and buttons to reveal its file and (for the user's own) remove it.
class StartupRow : public QWidget {
    Q_OBJECT
public:
    StartupRow(const Core::LaunchItem &item, bool loaded, const CleanActions &actions, std::function<void()> remove,
               QWidget *parent = nullptr);

    // The application's name when the program lies in an application
    // folder, else the job's label.
    static QString title(const Core::LaunchItem &item);
    static QString subtitle(const Core::LaunchItem &item);
    static QString startBadge(const Core::LaunchItem &item);
    static QString iconPath(const Core::LaunchItem &item);

    QAbstractButton *removeButton() const { return remove_; }
    QAbstractButton *revealButton() const { return reveal_; }

private:
    QAbstractButton *reveal_ = nullptr;
    QAbstractButton *remove_ = nullptr;
};

// "Startup": the jobs the last scan found, grouped by where they live. A
// job of the user's own may be stopped and moved to the Trash after a
// confirmation.
class StartupPane : public QWidget {
    Q_OBJECT
public:
    enum class State { prompt, scanning, list };

    StartupPane(StartupStore &store, CleanSection &section, CleanActions actions, QWidget *parent = nullptr);

    State state() const { return state_; }
    // The job waiting for the removal's answer.
    const std::optional<Core::LaunchItem> &removing() const { return removing_; }
    void askToRemove(const Core::LaunchItem &item);

    QList<StartupRow *> rows() const;
    QStringList sectionTitles() const;
    bool emptyNoteShown() const;
    ContentUnavailableView *prompt() const { return prompt_; }
    ScanningView *scanningView() const { return scanning_; }
    QPushButton *loginItemsButton() const { return loginItems_; }
    QPushButton *rescanButton() const { return rescan_; }

private:
    void rebuild();
    void updateState();

    StartupStore &store_;
    CleanSection &section_;
    CleanActions actions_;
    std::optional<Core::LaunchItem> removing_;
    State state_ = State::prompt;
    QStackedWidget *stack_ = nullptr;
    ContentUnavailableView *prompt_ = nullptr;
    ScanningView *scanning_ = nullptr;
    QWidget *listPage_ = nullptr;
    QVBoxLayout *listLayout_ = nullptr;
    QList<StartupRow *> rows_;
    QStringList sections_;
    QLabel *emptyNote_ = nullptr;
    QPushButton *loginItems_ = nullptr;
    QPushButton *rescan_ = nullptr;
};
