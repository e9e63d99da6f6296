#pragma once

#include "Core/AppGroup.h"
#include "Core/MemoryStats.h"
#include "Core/Orphan.h"
#include "Ferrowick/ui/GlassCard.h"

#include <QSet>
#include <optional>

class Workspace;
class CoalescedCall;
class MemoryRing;
class QLabel;
class QPushButton;

// The overview's first card: the memory ring, a verdict on memory, the
// figures in gigabytes, and one-click quits of the heaviest app and of the
// orphans. The quits act on what the card shows, even when a newer pass has
// come in since it was drawn.
class MemorySummaryCard : public GlassCard {
    Q_OBJECT
public:
    explicit MemorySummaryCard(Workspace &workspace, QWidget *parent = nullptr);

    static QString verdict(const Core::MemoryStats &memory);
    // "9.3 GB of 16.0 GB used · 0.5 GB swap".
    static QString memoryDetails(const Core::MemoryStats &memory);
    // The quick actions' titles; nothing when there is nothing to quit.
    static std::optional<QString> quitAppTitle(const QList<Core::AppGroup> &groups);
    // The heaviest group the quick action may quit: the first that holds
    // nothing of the desktop session.
    static std::optional<Core::AppGroup> heaviestToQuit(const QList<Core::AppGroup> &groups,
                                                        const QSet<qint32> &sessionParts);
    static std::optional<QString> quitOrphansTitle(const QList<Core::Orphan> &orphans);

    // What a pass says of memory: the first shown at once, so the card is
    // never laid out empty; later ones on the next turn, with the pass's
    // other changes.
    void setPass(const Core::MemoryStats &memory, const QList<Core::AppGroup> &groups,
                 const QList<Core::Orphan> &orphans);
    // Draws the latest pass it was handed.
    void refresh();
    void quitHeaviest();
    void quitOrphans();

    QLabel *verdictLabel() const { return verdict_; }
    QLabel *detailsLabel() const { return details_; }
    MemoryRing *memoryRing() const { return ring_; }
    QPushButton *quitAppButton() const { return quitApp_; }
    QPushButton *quitOrphansButton() const { return quitOrphans_; }

private:
    Workspace &workspace_;
    Core::MemoryStats memory_ = Core::MemoryStats::zero;
    QList<Core::AppGroup> groups_;
    QList<Core::Orphan> orphans_;
    bool handed_ = false;
    CoalescedCall *redraw_ = nullptr;
    MemoryRing *ring_ = nullptr;
    QLabel *verdict_ = nullptr;
    QLabel *details_ = nullptr;
    QPushButton *quitApp_ = nullptr;
    QPushButton *quitOrphans_ = nullptr;
    std::optional<Core::AppGroup> quitTarget_;
    QList<Core::Orphan> orphanTargets_;
};
