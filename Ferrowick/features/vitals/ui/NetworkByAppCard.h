#pragma once

#include "Core/AppGroup.h"
#include "Core/NetTop.h"
#include "Ferrowick/features/vitals/NetRow.h"
#include "Ferrowick/ui/GlassCard.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>

#include <chrono>
#include <memory>

class PassFeed;
class NetworkTraffic;
class QLabel;
class QVBoxLayout;

// Which apps use the network right now, with their receive and send rates.
// While the card is on screen and the main window is visible, a loop bound
// to the card reads every process's traffic counters once per cycle and
// turns two cycles into rates. A connection that opens and closes between
// two cycles is not counted, and the card says so.
class NetworkByAppCard : public GlassCard {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds untilFirstRates{2000};
    static constexpr std::chrono::milliseconds betweenRates{5000};
    static constexpr std::chrono::milliseconds whileHidden{2000};

    // With this machine's traffic.
    // The rows name the groups it is handed; nothing is read while the main
    // window is hidden (`PassFeed::shown`).
    explicit NetworkByAppCard(PassFeed &passes, QWidget *parent = nullptr);
    // With the given source and clock (tests).
    NetworkByAppCard(PassFeed &passes, std::shared_ptr<NetworkTraffic> traffic, QWidget *parent = nullptr);
    ~NetworkByAppCard() override;

    const QHash<qint32, Core::NetTop::Rate> &rates() const { return rates_; }
    bool sampled() const { return sampled_; }
    const QList<NetRow> &shownRows() const { return shown_; }
    // The groups of a pass, which the rows name, until the next.
    void setGroups(const QList<Core::AppGroup> &groups);
    // The line shown when there are no rows; empty while rows are shown.
    QString statusText() const;

    // The line under the rows that says what traffic is not counted.
    static QString uncountedText();

    // The row's name: the group's, or "PID" and the process identifier.
    static QString rowName(const NetRow &row);

signals:
    // After each cycle that computed rates.
    void ratesChanged();

protected:
    void showEvent(QShowEvent *event) override;

private:
    static QCoro::Task<> sampleLoop(QPointer<NetworkByAppCard> card, QPointer<PassFeed> passes,
                                    std::shared_ptr<NetworkTraffic> traffic);
    void setRates(const QHash<qint32, Core::NetTop::Rate> &rates);
    void refreshRows();

    PassFeed &passes_;
    std::shared_ptr<NetworkTraffic> traffic_;
    QList<Core::AppGroup> groups_;
    QHash<qint32, Core::NetTop::Rate> rates_;
    bool sampled_ = false;
    bool started_ = false;
    QLabel *status_ = nullptr;
    QVBoxLayout *list_ = nullptr;
    QList<NetRow> shown_;
    bool built_ = false;
};
