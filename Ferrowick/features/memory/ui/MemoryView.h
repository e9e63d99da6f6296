#pragma once

#include "Core/AppGroup.h"
#include "Core/MemoryStats.h"
#include "Core/Orphan.h"
#include "Ferrowick/features/memory/MemoryRules.h"
#include "Ferrowick/services/ProcessControl.h"
#include "Platform/desktop/FileManager.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class AppGroupGrid;
class ContentUnavailableView;
class MemoryHistory;
class MemoryRing;
class OrphanList;
class QLabel;
class QLineEdit;
class QScrollArea;
class SegmentedControl;

// The page of the memory section: the machine's memory figures around a
// ring, a filter row, and the app groups of the latest pass as cards with
// quit and force-quit actions, or the orphaned development processes. It is
// handed what it shows of each pass (the memory feature's glue follows the
// passes) and follows the recorded history's leak state.
class MemoryView : public QWidget {
    Q_OBJECT
public:
    using Filter = MemoryRules::Filter;

    // What the page does to other programs. Tests hand in their own.
    struct Actions {
        // Quits an app group (process control's quit by default).
        std::function<void(const Core::AppGroup &group, bool force)> quit;
        // Quits orphaned processes as the snapshot saw them.
        std::function<void(const QList<ProcessControl::Target> &targets)> killOrphans;
        // Asks whether to force quit; calls `answer` once, later.
        std::function<void(QWidget *page, const Core::AppGroup &group, std::function<void(bool confirmed)> answer)>
            confirmForceQuit;
        // Shows a bundle in the file manager; by default the page's own,
        // which says over the page when nothing could open it.
        std::function<void(const QString &path)> reveal;
        // Opens a folder when no file manager answers (the default reveal's
        // fallback; tests pass one that refuses).
        Platform::FileManager::Opener openFolder = Platform::FileManager::defaultOpener();
    };
    static Actions defaultActions(Workspace &workspace);

    // What the page shows of a pass.
    struct Shown {
        Core::MemoryStats memory = Core::MemoryStats::zero;
        QList<Core::AppGroup> groups;
        QList<Core::Orphan> orphans;
        // What no process accounts for: the system's line under the cards.
        quint64 unknownFootprint = 0;
    };

    // Over the running applications and the recorded history.
    MemoryView(Workspace &workspace, MemoryHistory &history, QWidget *parent = nullptr);
    MemoryView(Workspace &workspace, MemoryHistory &history, Actions actions, QWidget *parent = nullptr);

    // --- State ---
    Filter filter() const { return filter_; }
    void setFilter(Filter filter);
    const QString &search() const { return search_; }
    void setSearch(const QString &search);
    // The group waiting for the force-quit alert's answer.
    const std::optional<Core::AppGroup> &confirmForce() const { return confirmForce_; }
    // The keys in the order the grid showed when the pointer entered it.
    const std::optional<QStringList> &frozenOrder() const { return frozenOrder_; }

    // The same rules with the page's own state.
    bool matches(const Core::AppGroup &group) const { return MemoryRules::matches(group, filter_, search_); }
    QList<Core::AppGroup> ordered(const QList<Core::AppGroup> &groups) const
    {
        return MemoryRules::ordered(groups, frozenOrder_);
    }

    // --- The page ---
    // Shows a new pass.
    void setPass(Shown pass);
    // Shows the pass again with the latest leak state.
    void refresh();
    // A card's force quit: asks first, and quits only on "Force Quit".
    void requestForceQuit(const Core::AppGroup &group);

    MemoryRing *ring() const { return ring_; }
    QLabel *usageLabel() const { return usage_; }
    QLabel *pressureLabel() const { return pressure_; }
    QLabel *figureLabel(int index) const { return figures_.value(index); }
    SegmentedControl *filterPicker() const { return picker_; }
    QLabel *orphanBadge() const { return badge_; }
    QLineEdit *searchField() const { return searchField_; }
    AppGroupGrid *grid() const { return grid_; }
    OrphanList *orphanList() const { return orphans_; }
    ContentUnavailableView *emptyView() const { return empty_; }
    QLabel *systemLabel() const { return system_; }
    QScrollArea *scrollArea() const { return scroll_; }

private:
    void build();
    void refreshHeader();
    void refreshContent();
    void freeze();
    void thaw();

    Workspace &workspace_;
    MemoryHistory &history_;
    Actions actions_;
    Shown shown_;
    Filter filter_ = Filter::all;
    QString search_;
    std::optional<Core::AppGroup> confirmForce_;
    std::optional<QStringList> frozenOrder_;

    QScrollArea *scroll_ = nullptr;
    MemoryRing *ring_ = nullptr;
    QLabel *usage_ = nullptr;
    QLabel *pressureDot_ = nullptr;
    QLabel *pressure_ = nullptr;
    QList<QLabel *> figures_;
    SegmentedControl *picker_ = nullptr;
    QLabel *badge_ = nullptr;
    QLineEdit *searchField_ = nullptr;
    AppGroupGrid *grid_ = nullptr;
    OrphanList *orphans_ = nullptr;
    ContentUnavailableView *empty_ = nullptr;
    QWidget *systemLine_ = nullptr;
    QLabel *system_ = nullptr;
};
