/*
 * Lays out the vitals page and redraws it from two sources: the store's reading and histories, and
 * the memory handed to setMemory. The constructor builds every widget first, then connects the
 * store's signals and draws once. Later changes, apart from the first memory figure, go through
 * scheduleRefresh, which folds them into one queued refresh(). App groups take their own path:
 * setGroups passes them straight to the process, network and energy cards, which refresh() leaves
 * alone. The store is kept by reference and must outlive the page.
 */
#include "Ferrowick/features/vitals/ui/VitalsView.h"

#include "Ferrowick/features/vitals/NetworkTraffic.h"
#include "Ferrowick/features/vitals/VitalsStore.h"
#include "Ferrowick/features/vitals/ui/CoreBars.h"
#include "Ferrowick/features/vitals/ui/MetricCard.h"
#include "Ferrowick/features/vitals/ui/MetricGrid.h"
#include "Ferrowick/features/vitals/ui/NetworkByAppCard.h"
#include "Ferrowick/features/vitals/ui/TopEnergyCard.h"
#include "Ferrowick/features/vitals/ui/TopProcessesTable.h"
#include "Ferrowick/features/vitals/ui/VitalsColours.h"
#include "Ferrowick/features/vitals/ui/VitalsWidgets.h"
#include "Ferrowick/ui/ClearScrollArea.h"
#include "Ferrowick/ui/Sparkline.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

using VitalsFormat::Card;

constexpr int kPagePadding = 20;
constexpr int kRowSpacing = 16;

// The foot of a card whose content sits in the middle of its height.
QWidget *centred(QWidget *content)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    // Equal stretches above and below share the spare height, which keeps the content in the
    // middle.
    column->addStretch(1);
    column->addWidget(content);
    column->addStretch(1);
    return box;
}

// Colours are set with each refresh, from the palette in force.
Sparkline *chart(std::optional<double> maxValue)
{
    auto *line = new Sparkline({}, std::nullopt, QColor(), QColor(), maxValue);
    // The chart takes whatever height its card's foot offers; the CPU chart overrides this with a
    // fixed height.
    line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return line;
}

} // namespace

// Delegates to the constructor below with the system's own traffic source, so the page is built in
// one place.
VitalsView::VitalsView(VitalsStore &vitals, PassFeed &passes, QWidget *parent)
    : VitalsView(vitals, passes, std::make_shared<SystemNetworkTraffic>(), parent)
{
}

VitalsView::VitalsView(VitalsStore &vitals, PassFeed &passes, std::shared_ptr<NetworkTraffic> traffic, QWidget *parent)
    : QWidget(parent), store_(vitals)
{
    setObjectName(QStringLiteral("VitalsView"));

    // CPU: 46 points of chart, 6 of spacing and 18 of bars fill the 70-point foot.
    auto *cpuFoot = new QWidget;
    auto *cpuColumn = new QVBoxLayout(cpuFoot);
    cpuColumn->setContentsMargins(0, 0, 0, 0);
    cpuColumn->setSpacing(6);
    cpuChart_ = chart(1.0);
    cpuChart_->setFixedHeight(46);
    cpuColumn->addWidget(cpuChart_);
    coreBars_ = new CoreBars;
    cpuColumn->addWidget(coreBars_);

    memoryChart_ = chart(1.0);
    gpuChart_ = chart(1.0);
    networkChart_ = chart(std::nullopt);

    auto *diskFoot = new QWidget;
    auto *diskColumn = new QVBoxLayout(diskFoot);
    diskColumn->setContentsMargins(0, 0, 0, 0);
    diskColumn->setSpacing(6);
    diskChart_ = chart(std::nullopt);
    // The chart has the only stretch, so it takes the height the usage bar leaves over.
    diskColumn->addWidget(diskChart_, 1);
    diskBar_ = new UsageBar;
    diskColumn->addWidget(diskBar_);

    auto *batteryFoot = new QWidget;
    batteryGrid_ = new QGridLayout(batteryFoot);
    batteryGrid_->setContentsMargins(0, 0, 0, 0);
    batteryGrid_->setHorizontalSpacing(16);
    batteryGrid_->setVerticalSpacing(6);
    batteryGrid_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    thermalText_ = new ToneLabel(QString(), VitalsFormat::Tone::secondary);
    thermalText_->setFont(SystemStyle::callout());
    thermalText_->setWordWrap(true);

    // Every card in the loop below needs an entry here; feet.value() gives a null foot for a
    // missing one.
    const QHash<Card, QWidget *> feet{{Card::cpu, cpuFoot},
                                      {Card::memory, memoryChart_},
                                      {Card::gpu, gpuChart_},
                                      {Card::network, networkChart_},
                                      {Card::disk, diskFoot},
                                      {Card::battery, centred(batteryFoot)},
                                      {Card::thermal, centred(thermalText_)}};

    grid_ = new MetricGrid;
    // The order is spelled out because it sets the grid order, which the cards_ hash cannot keep.
    // The cards start with empty texts, and refresh() fills them in.
    for (const Card c : {Card::cpu, Card::memory, Card::gpu, Card::network, Card::disk, Card::battery, Card::thermal}) {
        auto *card = new MetricCard(QString(), QString(), QString(), QString(), feet.value(c));
        cards_.insert(c, card);
        grid_->addCard(card);
    }

    topProcesses_ = new TopProcessesTable;
    networkByApp_ = new NetworkByAppCard(passes, std::move(traffic));
    topEnergy_ = new TopEnergyCard(8);

    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    auto *gridBox = new QVBoxLayout;
    gridBox->setContentsMargins(kPagePadding, kPagePadding, kPagePadding, kPagePadding);
    gridBox->addWidget(grid_);
    stack->addLayout(gridBox);
    auto *tableBox = new QVBoxLayout;
    // The top margin is 0 here and in the lower row, since the block above already ends with its
    // own bottom padding of 20.
    tableBox->setContentsMargins(kPagePadding, 0, kPagePadding, kPagePadding);
    tableBox->addWidget(topProcesses_);
    stack->addLayout(tableBox);
    auto *lower = new QHBoxLayout;
    lower->setContentsMargins(kPagePadding, 0, kPagePadding, kPagePadding);
    lower->setSpacing(kRowSpacing);
    // Equal stretch factors share the width evenly, and top alignment lets the shorter card keep
    // its height instead of being pulled to match its neighbour.
    lower->addWidget(networkByApp_, 1, Qt::AlignTop);
    lower->addWidget(topEnergy_, 1, Qt::AlignTop);
    stack->addLayout(lower);
    // Takes up spare height in a tall window, so the blocks stay together at the top.
    stack->addStretch(1);

    auto *scroll = new ClearScrollArea(content);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    VitalsStore &store = store_;
    for (auto signal : {&VitalsStore::latestChanged, &VitalsStore::cpuChanged, &VitalsStore::gpuChanged,
                        &VitalsStore::memoryChanged, &VitalsStore::netInChanged, &VitalsStore::netOutChanged,
                        &VitalsStore::diskReadChanged, &VitalsStore::diskWriteChanged})
        connect(&store, signal, this, &VitalsView::scheduleRefresh);
    // This must come last: refresh() uses the charts, cards and grid without null checks. Memory
    // is still MemoryStats::zero at this point, until setMemory is called.
    refresh();
}

VitalsView::~VitalsView() = default;

void VitalsView::changeEvent(QEvent *event)
{
    // refresh() puts fixed colours into the charts, so a new palette needs another round. It is
    // queued, which also keeps it from running before the constructor has finished.
    if (event->type() == QEvent::PaletteChange)
        scheduleRefresh();
    QWidget::changeEvent(event);
}

QList<Card> VitalsView::shownCards() const
{
    QList<Card> shown;
    for (const Card c : {Card::cpu, Card::memory, Card::gpu, Card::network, Card::disk, Card::battery, Card::thermal}) {
        // isHidden() reads the card's own flag, so the answer holds even while the whole page is
        // off screen, where isVisible() would be false for every card.
        if (!cards_.value(c)->isHidden())
            shown.append(c);
    }
    return shown;
}

void VitalsView::setMemory(const Core::MemoryStats &memory)
{
    // Stored before either path, because refresh() reads the member and not an argument.
    memory_ = memory;
    if (memoryHanded_)
        scheduleRefresh();
    else
        refresh();
    memoryHanded_ = true;
}

void VitalsView::setGroups(const QList<Core::AppGroup> &groups)
{
    topProcesses_->setGroups(groups);
    networkByApp_->setGroups(groups);
    topEnergy_->setGroups(groups);
}

// One pass emits a signal per history; the page redraws once for all of them.
void VitalsView::scheduleRefresh()
{
    if (refreshPending_)
        return;
    // Set until the queued call runs, so eight signals in a row post one call, not eight.
    refreshPending_ = true;
    // The queued call runs once control is back in the event loop, after the signals of the
    // current pass. With the page as its context, it is dropped if the page is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the redraw, so that a change arriving during refresh() can queue a
            // further round and is not lost.
            refreshPending_ = false;
            refresh();
        },
        Qt::QueuedConnection);
}

void VitalsView::refresh()
{
    const VitalsStore &store = store_;
    const Core::VitalsSample sample = store.latest(); // one reading for every card
    const Core::MemoryStats &memory = memory_;

    const QList<VitalsFormat::CardText> texts = VitalsFormat::cardTexts(sample, memory, Core::Date::now());
    bool layoutChanged = false;
    // The hash has no useful order, so each card looks up its text by key. A card without a text,
    // such as the battery's on a machine that has none, is hidden.
    for (auto it = cards_.cbegin(); it != cards_.cend(); ++it) {
        const auto text = std::find_if(texts.cbegin(), texts.cend(),
                                       [&](const VitalsFormat::CardText &t) { return t.card == it.key(); });
        const bool present = text != texts.cend();
        // Equal values mean the card is in the wrong state: hidden (true) though present (true),
        // or shown (false) though absent (false). Otherwise nothing is touched, and layoutChanged
        // stays as it was.
        if (it.value()->isHidden() == present) {
            it.value()->setHidden(!present);
            layoutChanged = true;
        }
        // A hidden card keeps its old texts; they are written afresh in the round that shows it
        // again.
        if (!present)
            continue;
        MetricCard *card = it.value();
        card->setTitle(text->title);
        card->setSymbol(text->symbol);
        card->setValue(text->value);
        card->setSubtitle(text->subtitle);
    }
    // The grid is arranged again only when a card came or went, not at each new reading.
    if (layoutChanged)
        grid_->relayout();

    const QPalette p = palette();
    const QColor purple = SystemStyle::colour(SystemStyle::Colour::purple, p);
    for (Sparkline *line : {cpuChart_, memoryChart_, gpuChart_})
        line->setSecondaryColor(purple);
    cpuChart_->setColor(SystemStyle::colour(SystemStyle::Colour::blue, p));
    gpuChart_->setColor(SystemStyle::colour(SystemStyle::Colour::pink, p));
    networkChart_->setColor(SystemStyle::colour(SystemStyle::Colour::teal, p));
    networkChart_->setSecondaryColor(SystemStyle::orange(p));
    diskChart_->setColor(SystemStyle::colour(SystemStyle::Colour::indigo, p));
    diskChart_->setSecondaryColor(VitalsColours::mint(p));

    cpuChart_->setValues(store.cpu().elements());
    coreBars_->setValues(sample.perCore);
    memoryChart_->setValues(store.memory().elements());
    // The memory chart's colour follows the pressure level, so it can change from one reading to
    // the next, unlike the fixed roles set above.
    memoryChart_->setColor(pressureColor(memory.pressure));
    gpuChart_->setValues(store.gpu().elements());
    // The main line is incoming and the second outgoing traffic; the disk chart below pairs reads
    // with writes in the same way.
    networkChart_->setValues(store.netIn().elements());
    networkChart_->setSecondary(store.netOut().elements());
    diskChart_->setValues(store.diskRead().elements());
    diskChart_->setSecondary(store.diskWrite().elements());
    diskBar_->set(VitalsFormat::diskUsedFraction(sample.diskFree, sample.diskTotal),
                  VitalsFormat::diskBarTone(sample.diskFree, sample.diskTotal));
    // Without a battery an empty list is passed, which clears rows left from an earlier reading.
    showBatteryDetails(sample.battery ? VitalsFormat::batteryDetails(*sample.battery)
                                      : QList<VitalsFormat::DetailRow>{});
    thermalText_->setText(VitalsFormat::thermalText(sample.thermal));
    thermalText_->setTone(VitalsFormat::thermalTone(sample.thermal));
}

void VitalsView::showBatteryDetails(const QList<VitalsFormat::DetailRow> &rows)
{
    // Unchanged rows keep their labels, so they are not torn down and rebuilt at each refresh. The
    // count test still lets equal rows through when the grid holds no labels yet.
    if (rows == batteryRows_ && (rows.isEmpty() || batteryGrid_->count() > 0))
        return;
    batteryRows_ = rows;
    // takeAt(0) moves the next item to the front and returns null once the grid is empty, which
    // ends the loop. A taken item belongs to the caller, and deleting it does not delete its
    // widget, so both are deleted.
    while (QLayoutItem *item = batteryGrid_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        auto *label = new ToneLabel(rows[i].label, VitalsFormat::Tone::secondary);
        label->setFont(SystemStyle::callout());
        auto *value = new ToneLabel(rows[i].value, rows[i].tone);
        value->setFont(SystemStyle::callout());
        // Adding to the layout gives the labels a parent, which owns them until the loop above
        // deletes them.
        batteryGrid_->addWidget(label, int(i), 0);
        batteryGrid_->addWidget(value, int(i), 1);
    }
}
