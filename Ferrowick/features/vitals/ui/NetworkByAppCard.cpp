/*
 * Shows network rates per app, sampled by a coroutine. The first showEvent starts sampleLoop,
 * which reads counters, lets a baseline turn successive readings into rates and passes them to
 * setRates; setGroups brings the groups that the rates are matched with. Both setters end in
 * refreshRows, which keeps the status line current and rebuilds the rows only when they differ.
 * The loop runs until the card or the pass feed is gone, and it shares ownership of the traffic
 * source, so that outlasts the card if a reading is still under way.
 */
#include "Ferrowick/features/vitals/ui/NetworkByAppCard.h"

#include "Ferrowick/features/vitals/NetworkTraffic.h"
#include "Ferrowick/features/vitals/ui/VitalsFormat.h"
#include "Ferrowick/features/vitals/ui/VitalsWidgets.h"
#include "Ferrowick/model/PassFeed.h"
#include "Ferrowick/ui/AppIcon.h"
#include "Ferrowick/ui/SystemStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

NetworkByAppCard::NetworkByAppCard(PassFeed &passes, QWidget *parent)
    : NetworkByAppCard(passes, std::make_shared<SystemNetworkTraffic>(), parent)
{
}

NetworkByAppCard::NetworkByAppCard(PassFeed &passes, std::shared_ptr<NetworkTraffic> traffic, QWidget *parent)
    : GlassCard(16, parent), passes_(passes), traffic_(std::move(traffic))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *title = new QLabel(QStringLiteral("Network by app"));
    title->setFont(SystemStyle::headline());
    column->addWidget(title);
    status_ = new QLabel;
    status_->setFont(SystemStyle::callout());
    status_->setWordWrap(true);
    SystemStyle::setSecondaryText(status_);
    column->addWidget(status_);
    list_ = new QVBoxLayout;
    list_->setContentsMargins(0, 0, 0, 0);
    list_->setSpacing(8);
    column->addLayout(list_);
    column->addStretch(1);
    // Sockets are read at each cycle, and the kernel names no process for
    // one that was never seen open.
    auto *uncounted = new QLabel(uncountedText());
    uncounted->setFont(SystemStyle::caption());
    uncounted->setWordWrap(true);
    SystemStyle::setSecondaryText(uncounted);
    column->addWidget(uncounted);

    refreshRows();
}

NetworkByAppCard::~NetworkByAppCard() = default;

QString NetworkByAppCard::statusText() const
{
    // Reads shown_ and sampled_, so both must be up to date before the call. Until the first rates
    // arrive an empty list means "not known yet", not "no traffic".
    if (!shown_.isEmpty())
        return {};
    return sampled_ ? QStringLiteral("No app is using the network right now.") : QStringLiteral("Measuring\u2026");
}

QString NetworkByAppCard::uncountedText()
{
    // The number follows betweenRates: 5000 ms reads as 5.
    return QStringLiteral("Connections that open and close between two readings, %1 seconds apart, are not counted.")
        .arg(std::chrono::duration_cast<std::chrono::seconds>(betweenRates).count());
}

QString NetworkByAppCard::rowName(const NetRow &row)
{
    if (row.group)
        return row.group->shownName();
    QString name = row.key;
    // "pid:412" becomes "PID 412"; a key without that prefix is shown unchanged.
    if (name.startsWith(QStringLiteral("pid:")))
        name.replace(0, 4, QStringLiteral("PID "));
    return name;
}

void NetworkByAppCard::showEvent(QShowEvent *event)
{
    GlassCard::showEvent(event);
    // A show event arrives each time the card reappears, and a second loop would sample twice. The
    // flag is never reset, as the running loop carries on across hiding.
    if (started_)
        return;
    started_ = true;
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle.
    sampleLoop(QPointer<NetworkByAppCard>(this), QPointer<PassFeed>(&passes_), traffic_);
}

// The loop lives in its own frame and holds the card only weakly: once the
// card is gone, whatever is under way finishes and touches nothing. A sleep
// ends when the card goes; a widget's pointer is cleared only after that, so
// the sleep's answer is what tells.
QCoro::Task<> NetworkByAppCard::sampleLoop(QPointer<NetworkByAppCard> card, QPointer<PassFeed> passes,
                                           std::shared_ptr<NetworkTraffic> traffic)
{
    Core::NetTop::Baseline baseline;
    for (;;) {
        if (!card || !passes)
            co_return;
        if (!passes->shown()) {
            // Nothing is read while hidden, and the first reading after
            // the window shows again only sets a new baseline.
            baseline.drop();
            traffic->dropBaseline();
            QCoro::Task<bool> slept = traffic->sleep(*card, whileHidden);
            if (!co_await slept)
                co_return;
            continue;
        }
        const QHash<qint32, Core::NetTop::Counter> current = co_await traffic->counters();
        // The card may have been deleted during the await, so the check at the top of the loop no
        // longer counts.
        if (!card)
            co_return;
        // Without a result the rows and sampled_ stay as they were, so earlier rates remain on
        // display while a new baseline is being set.
        if (const auto rates = baseline.advance(current, traffic->now()))
            card->setRates(*rates);
        // Evaluated after setRates, so the shorter wait applies only until the first rates: 2
        // seconds after the first reading, then 5. Since sampled_ stays true, a new baseline after
        // hiding is followed by the longer wait.
        QCoro::Task<bool> slept = traffic->sleep(*card, card->sampled_ ? betweenRates : untilFirstRates);
        if (!co_await slept)
            co_return;
    }
}

void NetworkByAppCard::setGroups(const QList<Core::AppGroup> &groups)
{
    // The last rates are kept and matched with the new groups at once, without waiting for the
    // next reading.
    groups_ = groups;
    refreshRows();
}

void NetworkByAppCard::setRates(const QHash<qint32, Core::NetTop::Rate> &rates)
{
    rates_ = rates;
    // Set before refreshRows, whose status text depends on it.
    sampled_ = true;
    refreshRows();
    emit ratesChanged();
}

void NetworkByAppCard::refreshRows()
{
    const QList<NetRow> next = networkRows(rates_, groups_);
    const bool changed = !built_ || next != shown_;
    built_ = true;
    shown_ = next;
    // Done before the early return: when the first rates yield no rows, the list is unchanged but
    // the text must still turn from measuring to no app.
    status_->setText(statusText());
    status_->setVisible(shown_.isEmpty());
    if (!changed)
        return;
    // takeAt passes the item to the caller, and deleting an item does not delete its widget, so
    // both are deleted here.
    while (QLayoutItem *item = list_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const NetRow &row : std::as_const(shown_)) {
        auto *line = new QWidget;
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(10);
        if (row.group) {
            auto *icon = new AppIcon(row.group->bundlePath.value_or(row.group->key), row.group->isApp);
            icon->setFixedSize(20, 20);
            h->addWidget(icon);
        } else {
            h->addWidget(new SymbolIcon(QStringLiteral("terminal"), 20));
        }
        auto *name = new ElidedLabel(rowName(row));
        name->setFont(SystemStyle::callout());
        // The name takes the spare width; the fixed widths of the two rates keep them in columns
        // from row to row.
        h->addWidget(name, 1);
        auto *in = new QLabel(QStringLiteral("\u2193 ") + VitalsFormat::rateString(row.rate.inPerSec));
        in->setFont(SystemStyle::callout());
        in->setFixedWidth(100);
        in->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        h->addWidget(in);
        auto *out = new QLabel(QStringLiteral("\u2191 ") + VitalsFormat::rateString(row.rate.outPerSec));
        out->setFont(SystemStyle::callout());
        out->setFixedWidth(100);
        out->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        SystemStyle::setSecondaryText(out);
        h->addWidget(out);
        list_->addWidget(line);
    }
}
