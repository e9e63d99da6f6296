#pragma once

#include "Platform/files/HeldFile.h"
#include "Platform/proc/VitalsReaders.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace Platform::VitalsReaders {

// The readers of VitalsReaders.h for a caller that asks pass after pass: the
// files they read are held open and read again from their start (see
// HeldFile), and what only changes when hardware comes or goes is kept
// between reads:
// - the whole disks of <sys>/block, listed again when the device names of
//   diskstats change;
// - whether an interface is physical, asked once per name and forgotten when
//   the name leaves net/dev;
// - the thermal zones with their trip points and the drm cards, listed again
//   every `relistReads` reads of that figure.
// Save for what a kept list has not caught up with yet, each figure is what
// its stateless reader gives for the same tree. Nothing is opened before its
// figure is first asked for. Not thread-safe: one owner asks.
class Files {
public:
    static constexpr int relistReads = HeldFile::retryReads;

    Files(QString procRoot, QString sysRoot);

    QList<CoreTicks> cpuTicks();
    std::optional<double> gpuUtilization();
    std::optional<DiskBytes> diskByteCounters();
    InterfaceBytes interfaceByteCounters();
    std::optional<int> thermalState();
    double uptime();
    double loadAverage();

private:
    struct Trip {
        int level = 0;
        qint64 temp = 0; // m°C
    };
    struct Zone {
        HeldFile temp;
        QList<Trip> trips; // only those that raise the level
    };
    struct Interface {
        bool physical = false;
        quint64 seen = 0; // the read of net/dev that last listed it
    };

    void listDisks();
    void listZones();
    static QList<Trip> tripsOf(const QString &zone);
    std::optional<double> chooseCard();
    std::optional<double> cardBusy(HeldFile &file);
    double firstNumber(HeldFile &file);
    bool physical(const QString &name);

    const QString proc_;
    const QString sys_;
    QByteArray buffer_;

    HeldFile stat_;
    HeldFile uptime_;
    HeldFile loadavg_;

    HeldFile diskstats_;
    QByteArray diskNames_; // of the last diskstats, to tell when to list again
    QByteArray scratchNames_;
    QSet<QByteArray> wholeDisks_;

    HeldFile netDev_;
    QHash<QString, Interface> interfaces_;
    quint64 netReads_ = 0;

    std::vector<Zone> zones_;
    int zoneReads_ = 0;

    QStringList cards_; // gpu_busy_percent paths, cards in number order
    HeldFile chosenFile_;
    bool cardChosen_ = false;
    int cardReads_ = 0;
};

} // namespace Platform::VitalsReaders
