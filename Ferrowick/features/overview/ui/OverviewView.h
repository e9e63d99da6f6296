#pragma once

#include "Core/AppGroup.h"
#include "Core/Container.h"
#include "Core/MemoryStats.h"
#include "Core/Orphan.h"
#include "Core/VitalsSample.h"
#include "Ferrowick/features/localhost/PortRow.h"
#include "Ferrowick/services/ProcessControl.h"
#include "Ferrowick/model/Section.h"
#include "Ferrowick/ui/SystemStyle.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <optional>

class AppModel;
class MemoryRing;
class QAbstractButton;
class QLabel;
class QPushButton;
class QVBoxLayout;
class Sparkline;
class VitalsStore;

// The first page: the latest pass at a glance. A verdict on memory with two
// one-click quits, four live vitals tiles, the heaviest apps, the local
// servers, the containers, the top energy users and the space the developer
// caches take; every card leads to the page that shows its subject in full.
// It keeps no state of its own and follows the model.
class OverviewView : public QWidget {
    Q_OBJECT
public:
    explicit OverviewView(AppModel &model, QWidget *parent = nullptr);

    static constexpr qsizetype listLimit = 5;

    // --- What the page says, as pure functions of what it reads ---
    static QString verdict(const Core::MemoryStats &memory);
    // "%.1f GB" of the byte count over 1,073,741,824.
    static QString gigabytes(quint64 bytes);
    // "9.3 GB of 16.0 GB used · 0.5 GB swap".
    static QString memoryDetails(const Core::MemoryStats &memory);
    // The quick actions' titles; nothing when there is nothing to quit.
    static std::optional<QString> quitAppTitle(const QList<Core::AppGroup> &groups);
    static std::optional<QString> quitOrphansTitle(const QList<Core::Orphan> &orphans);
    // Each orphan as the snapshot saw it, so a pid taken since is spared.
    static QList<ProcessControl::Target> orphanTargets(const QList<Core::Orphan> &orphans);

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
    static QString networkText(double bytesPerSecond);

    static QList<Core::AppGroup> heaviest(const QList<Core::AppGroup> &groups);
    static QList<PortRow> shownServers(const QList<PortRow> &rows);
    static QString serverName(const PortRow &row);
    static QString portText(quint16 port);
    static QString openServerAccessibleName(quint16 port);
    static QString containersText(bool installed, std::optional<bool> available,
                                  const QList<Core::Container> &containers);
    static QString reclaimableText(bool measuring, bool measured, quint64 totalMeasured);

    // --- The page ---
    void refresh();
    // The quick actions, on what the page shows.
    void quitHeaviest();
    void quitOrphans();

    QLabel *verdictLabel() const { return verdict_; }
    QLabel *detailsLabel() const { return details_; }
    MemoryRing *memoryRing() const { return ring_; }
    QPushButton *quitAppButton() const { return quitApp_; }
    QPushButton *quitOrphansButton() const { return quitOrphans_; }
    QAbstractButton *tileButton(TileIndex tile) const { return tileButtons_.value(tile); }
    QLabel *tileValueLabel(TileIndex tile) const { return tileValues_.value(tile); }
    Sparkline *tileSparkline(TileIndex tile) const { return tileLines_.value(tile); }
    // The lines the cards show now, for a quick look (and the tests).
    QStringList heaviestLines() const;
    QStringList serverLines() const;
    QList<QAbstractButton *> openServerButtons() const;
    QString containersLine() const;
    QString reclaimableLine() const;
    QWidget *topEnergyCard() const { return energy_; }

private:
    void build();
    void scheduleRefresh();
    void refreshMemory();
    void refreshTiles();
    void refreshHeaviest();
    void refreshServers();

    AppModel &model_;
    bool refreshPending_ = false;

    MemoryRing *ring_ = nullptr;
    QLabel *verdict_ = nullptr;
    QLabel *details_ = nullptr;
    QPushButton *quitApp_ = nullptr;
    QPushButton *quitOrphans_ = nullptr;
    std::optional<Core::AppGroup> quitTarget_;
    QList<Core::Orphan> orphanTargets_;

    QList<QAbstractButton *> tileButtons_;
    QList<QLabel *> tileValues_;
    QList<Sparkline *> tileLines_;

    QVBoxLayout *heaviestList_ = nullptr;
    QList<Core::AppGroup> heaviestShown_;
    bool heaviestBuilt_ = false;
    QVBoxLayout *serverList_ = nullptr;
    QList<PortRow> serversShown_;
    bool serversBuilt_ = false;
    QLabel *containers_ = nullptr;
    QWidget *energy_ = nullptr;
    QLabel *reclaimable_ = nullptr;
};
