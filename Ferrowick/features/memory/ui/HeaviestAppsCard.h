#pragma once

#include "Core/AppGroup.h"
#include "Ferrowick/ui/SectionCard.h"

#include <functional>

class Workspace;
class CoalescedCall;
class QLabel;

// "Heaviest apps" on the overview: the first five groups of the snapshot,
// each with its icon, name and footprint in the colour of its weight, and a
// lock on a group of the desktop session's own processes. "Show" opens the
// memory page.
class HeaviestAppsCard : public SectionCard {
    Q_OBJECT
public:
    // `showAll` opens the memory page.
    HeaviestAppsCard(Workspace &workspace, std::function<void()> showAll, QWidget *parent = nullptr);

    static constexpr qsizetype listLimit = 5;
    static QList<Core::AppGroup> heaviest(const QList<Core::AppGroup> &groups);

    // A pass's groups: the first shown at once, so the card is never laid
    // out without rows; later ones on the next turn, with the pass's other
    // changes.
    void setGroups(const QList<Core::AppGroup> &groups);
    void refresh();
    // Each row as "name footprint".
    QStringList lines() const;

private:
    // What one row shows: a pass that changes none of it changes no row.
    struct Row {
        QString iconKey;
        bool isApp = false;
        QString name;
        QString figure;
        Core::AppGroup::Weight weight{};
        bool sessionPart = false;
        friend bool operator==(const Row &, const Row &) = default;
    };
    static QWidget *makeRow(const Row &row);
    static void showIn(QWidget *row, const Row &r);
    static QLabel *makeMark();

    Workspace &workspace_;
    QList<Core::AppGroup> groups_;
    CoalescedCall *redraw_ = nullptr;
    QList<Row> shown_;
    bool built_ = false;
};
