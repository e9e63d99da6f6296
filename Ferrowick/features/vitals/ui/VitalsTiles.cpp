/*
 * Builds four clickable tiles from one static table and keeps their figures and sparklines in step
 * with the store. The constructor makes each tile's widgets and appends them to three parallel
 * lists, so a TileIndex finds the same tile in each. Store signals go to one CoalescedCall, which
 * runs refresh(); that asks tileValue and tileHistory for each index and hands the results to the
 * widgets. The store is held by reference and must outlive the tiles.
 */
#include "Ferrowick/features/vitals/ui/VitalsTiles.h"

#include "Ferrowick/features/vitals/VitalsStore.h"
#include "Ferrowick/ui/CoalescedCall.h"
#include "Ferrowick/ui/GlassCard.h"
#include "Ferrowick/ui/PlainButton.h"
#include "Ferrowick/ui/Sparkline.h"
#include "Format/Format.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

VitalsTiles::VitalsTiles(VitalsStore &store, std::function<void(Section)> select, QWidget *parent)
    : TileGrid(minimumTileWidth, spacing, parent), store_(store), select_(std::move(select))
{
    for (const Tile &tile : tiles()) {
        auto *button = new PlainButton;
        button->setAccessibleName(tile.title);
        button->setFocusRadius(14);
        auto *frame = new QVBoxLayout(button);
        frame->setContentsMargins(0, 0, 0, 0);
        auto *card = new GlassCard(14);
        frame->addWidget(card);
        auto *stack = new QVBoxLayout(card);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(6);
        auto *heading = new QHBoxLayout;
        heading->setSpacing(4);
        auto *icon = new QLabel;
        SystemStyle::setSymbol(icon, tile.symbol, 11, [](const QPalette &p) { return Theme::secondary(p); });
        heading->addWidget(icon);
        auto *title = new QLabel(tile.title);
        title->setFont(SystemStyle::caption());
        SystemStyle::setSecondaryText(title);
        heading->addWidget(title);
        heading->addStretch(1);
        stack->addLayout(heading);
        auto *value = new QLabel;
        value->setFont(Theme::font(15, QFont::DemiBold));
        stack->addWidget(value);
        auto *line = new Sparkline;
        line->setMaxValue(tile.maxValue);
        // The callback receives a plain QWidget, so it casts back to the Sparkline it was
        // registered with. The colours are looked up from that widget's own palette at each call.
        SystemStyle::followPalette(line, [colour = tile.colour](QWidget *w) {
            auto *chart = static_cast<Sparkline *>(w);
            chart->setColor(SystemStyle::colour(colour, w->palette()));
            chart->setSecondaryColor(SystemStyle::colour(SystemStyle::Colour::purple, w->palette()));
        });
        line->setFixedHeight(36);
        stack->addWidget(line);
        const Section section = tile.section;
        // The section is captured by value because the click comes long after this loop round has
        // ended.
        connect(button, &QAbstractButton::clicked, this, [this, section] { select_(section); });
        addTile(button);
        buttons_ << button;
        values_ << value;
        lines_ << line;
    }

    // One ingest changes the reading and every history: one redraw for all.
    redraw_ = new CoalescedCall([this] { refresh(); }, this);
    VitalsStore &vitals = store_;
    // Only the histories that tileHistory reads are listed, plus the latest reading; memory,
    // outgoing traffic and disk reads have no tile.
    for (auto signal : {&VitalsStore::latestChanged, &VitalsStore::cpuChanged, &VitalsStore::gpuChanged,
                        &VitalsStore::netInChanged, &VitalsStore::diskWriteChanged})
        connect(&vitals, signal, redraw_, &CoalescedCall::request);
    // Fills the labels and charts at once, without waiting for the store's first signal.
    refresh();
}

const QList<VitalsTiles::Tile> &VitalsTiles::tiles()
{
    using SystemStyle::Colour;
    // The rows must stay in the order of TileIndex, since refresh() uses a row's position as its
    // index. CPU and GPU are shares with a fixed top of 1.0; the two rates have no natural limit.
    // The disk tile alone leads to another section.
    static const QList<Tile> table{
        {QStringLiteral("CPU"), QStringLiteral("cpu"), Colour::blue, 1.0, Section::vitals},
        {QStringLiteral("GPU"), QStringLiteral("square.stack.3d.up"), Colour::pink, 1.0, Section::vitals},
        {QStringLiteral("Network"), QStringLiteral("arrow.down"), Colour::teal, std::nullopt, Section::vitals},
        {QStringLiteral("Disk"), QStringLiteral("internaldrive"), Colour::indigo, std::nullopt, Section::clean},
    };
    return table;
}

// The figure and the sparkline of a tile can differ in subject: the disk tile shows free space
// here, but tileHistory gives it the write rate.
QString VitalsTiles::tileValue(TileIndex tile, const Core::VitalsSample &latest)
{
    switch (tile) {
    case cpuTile: return latest.cpu ? percentString(*latest.cpu) : QStringLiteral("\u2014");
    case gpuTile: return latest.gpu ? percentString(*latest.gpu) : QStringLiteral("\u2014");
    case networkTile: return rateString(latest.netInPerSec);
    case diskTile: return byteString(latest.diskFree) + QStringLiteral(" free");
    }
    // Only an index outside the enumerators gets here; it yields an empty text.
    return {};
}

QList<double> VitalsTiles::tileHistory(TileIndex tile, const VitalsStore &vitals)
{
    switch (tile) {
    case cpuTile: return vitals.cpu().elements();
    case gpuTile: return vitals.gpu().elements();
    case networkTile: return vitals.netIn().elements();
    case diskTile: return vitals.diskWrite().elements();
    }
    return {};
}

void VitalsTiles::refresh()
{
    // Labels and sparklines ignore a value they already show, so a tile
    // whose figure and history stayed the same is not repainted.
    const VitalsStore &vitals = store_;
    // The table's size bounds the loop, so the constructor must have added one label and one
    // sparkline per row before the first call.
    for (qsizetype i = 0; i < tiles().size(); ++i) {
        const auto tile = TileIndex(i);
        values_[i]->setText(tileValue(tile, vitals.latest()));
        lines_[i]->setValues(tileHistory(tile, vitals));
    }
}
