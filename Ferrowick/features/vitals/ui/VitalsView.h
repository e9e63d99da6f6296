#pragma once

#include "Core/AppGroup.h"
#include "Core/MemoryStats.h"
#include "Ferrowick/features/vitals/ui/VitalsFormat.h"
#include "Format/Format.h"

#include <QHash>
#include <QString>
#include <QWidget>

#include <memory>

class PassFeed;
class VitalsStore;
class CoreBars;
class MetricCard;
class MetricGrid;
class NetworkByAppCard;
class NetworkTraffic;
class QGridLayout;
class Sparkline;
class ToneLabel;
class TopEnergyCard;
class TopProcessesTable;
class UsageBar;

// The page of the vitals section: the machine's CPU, memory, GPU, network,
// disk, battery and thermal state in cards with their recent history, then
// the heaviest apps by CPU, network and energy.
// It is handed the store it shows and, with each pass, the memory and the
// app groups.
class VitalsView : public QWidget {
    Q_OBJECT
public:
    VitalsView(VitalsStore &vitals, PassFeed &passes, QWidget *parent = nullptr);
    // With the network-by-app card reading the given source (tests).
    VitalsView(VitalsStore &vitals, PassFeed &passes, std::shared_ptr<NetworkTraffic> traffic,
               QWidget *parent = nullptr);
    ~VitalsView() override;

    // Builds every card again from the store's latest reading and the
    // memory; called once per change, after the pass's signals.
    void refresh();
    // A pass's memory: the first drawn at once, so that a page is never
    // shown with none and rolls its figure in; later ones with the store's
    // changes of the pass.
    void setMemory(const Core::MemoryStats &memory);
    // A pass's app groups, for the cards of the heaviest apps.
    void setGroups(const QList<Core::AppGroup> &groups);

    // The cards in grid order, the left-out ones included.
    MetricCard *card(VitalsFormat::Card card) const { return cards_.value(card); }
    // The cards the grid shows, in order.
    QList<VitalsFormat::Card> shownCards() const;
    MetricGrid *grid() const { return grid_; }
    CoreBars *coreBars() const { return coreBars_; }
    UsageBar *diskBar() const { return diskBar_; }
    ToneLabel *thermalText() const { return thermalText_; }
    // The battery details as shown: label, figure and tone per row.
    QList<VitalsFormat::DetailRow> shownBatteryDetails() const { return batteryRows_; }
    TopProcessesTable *topProcesses() const { return topProcesses_; }
    NetworkByAppCard *networkByApp() const { return networkByApp_; }
    TopEnergyCard *topEnergy() const { return topEnergy_; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void scheduleRefresh();
    void showBatteryDetails(const QList<VitalsFormat::DetailRow> &rows);

    VitalsStore &store_;
    Core::MemoryStats memory_ = Core::MemoryStats::zero;
    bool memoryHanded_ = false;
    QHash<VitalsFormat::Card, MetricCard *> cards_;
    MetricGrid *grid_ = nullptr;
    Sparkline *cpuChart_ = nullptr;
    CoreBars *coreBars_ = nullptr;
    Sparkline *memoryChart_ = nullptr;
    Sparkline *gpuChart_ = nullptr;
    Sparkline *networkChart_ = nullptr;
    Sparkline *diskChart_ = nullptr;
    UsageBar *diskBar_ = nullptr;
    QGridLayout *batteryGrid_ = nullptr;
    QList<VitalsFormat::DetailRow> batteryRows_;
    ToneLabel *thermalText_ = nullptr;
    TopProcessesTable *topProcesses_ = nullptr;
    NetworkByAppCard *networkByApp_ = nullptr;
    TopEnergyCard *topEnergy_ = nullptr;
    bool refreshPending_ = false;
};
