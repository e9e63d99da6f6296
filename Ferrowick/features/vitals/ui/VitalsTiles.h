#pragma once

#include "Core/VitalsSample.h"
#include "Ferrowick/model/Section.h"

#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/TileGrid.h"
#include <functional>

#include <optional>

class CoalescedCall;
class QAbstractButton;
class QLabel;
class Sparkline;
class VitalsStore;

// The overview's four live vitals tiles (CPU, GPU, network in, free disk),
// each with its latest value over a sparkline of its history, in adaptive
// columns. A click on a tile opens the page that shows its subject.
class VitalsTiles : public TileGrid {
    Q_OBJECT
public:
    // A tile's click calls `select` with the page it leads to.
    VitalsTiles(VitalsStore &store, std::function<void(Section)> select, QWidget *parent = nullptr);

    struct Tile {
        QString title;
        QString symbol;
        SystemStyle::Colour colour;
        std::optional<double> maxValue; // none: fitted to the data
        Section section;
    };
    enum TileIndex { cpuTile, gpuTile, networkTile, diskTile };
    static const QList<Tile> &tiles();
    static QString tileValue(TileIndex tile, const Core::VitalsSample &latest);
    static QList<double> tileHistory(TileIndex tile, const VitalsStore &vitals);

    static constexpr int minimumTileWidth = 200;
    static constexpr int spacing = 14;

    void refresh();
    QAbstractButton *tileButton(TileIndex tile) const { return buttons_.value(tile); }
    QLabel *tileValueLabel(TileIndex tile) const { return values_.value(tile); }
    Sparkline *tileSparkline(TileIndex tile) const { return lines_.value(tile); }

private:
    VitalsStore &store_;
    std::function<void(Section)> select_;
    CoalescedCall *redraw_ = nullptr;
    QList<QAbstractButton *> buttons_;
    QList<QLabel *> values_;
    QList<Sparkline *> lines_;
};
