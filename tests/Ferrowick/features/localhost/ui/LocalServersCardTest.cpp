#include "Ferrowick/features/localhost/ui/LocalServersCard.h"
#include "Ferrowick/features/localhost/LocalhostStore.h"
#include "Ferrowick/features/localhost/ui/LocalhostFeature.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/PassFeed.h"
#include "Ferrowick/ui/HealthDot.h"
#include "ModelBuilders.h"
#include "PassBuilders.h"
#include "SharedModel.h"
#include "SharedWindow.h"

#include <QAbstractButton>
#include <gtest/gtest.h>

namespace {

// A healthy server process "server<port>" listening on each port.
struct Servers {
    QList<Core::ProcessSample> processes;
    QList<Core::ListeningPort> ports;
    QHash<quint16, Core::PortHealth> health;
};

Servers serversOn(const QList<quint16> &ports)
{
    Servers s;
    for (quint16 port : ports) {
        Core::ProcessSample p;
        p.pid = 7000 + port;
        p.name = QStringLiteral("server%1").arg(port);
        s.processes << p;
        s.ports << Core::ListeningPort{port, p.pid, true, false};
        s.health.insert(port, Core::PortHealth::healthy(200));
    }
    return s;
}

class LocalServersCardTest : public SharedModelTest {
protected:
    void show(const Servers &s) { setLatestListeners(model().passes(), s.processes, s.ports, s.health); }
};

} // namespace

TEST_F(LocalServersCardTest, FiveServersByPortOrTheEmptyLine)
{
    show(serversOn({9000, 3000, 5173, 8080, 4000, 6000, 7000, 8000, 5000}));
    // As the overview makes it.
    const std::unique_ptr<QWidget> made(localhostFeatureUi().cards.value(0).make(model(), sharedWindowState()));
    auto &card = *qobject_cast<LocalServersCard *>(made.get());
    EXPECT_EQ(card.lines(), (QStringList{":3000 server3000", ":4000 server4000", ":5000 server5000", ":5173 server5173",
                                         ":6000 server6000"}));
    const auto open = card.openButtons();
    ASSERT_EQ(open.size(), 5);
    EXPECT_EQ(open.first()->toolTip(), "Open in Browser");
    EXPECT_EQ(open.first()->accessibleName(), "Open localhost:3000 in browser");

    // The store's rows change with the snapshot, and the card with them.
    show(serversOn({}));
    EXPECT_EQ(card.lines(), QStringList{"Nothing listening."});
    EXPECT_TRUE(card.openButtons().isEmpty());

    card.showButton()->click();
    EXPECT_EQ(sharedWindowState().selection(), Section::localhost);
}

TEST_F(LocalServersCardTest, APassThatChangesNothingShownKeepsTheRows)
{
    // Every pass brings the listeners' processes with new CPU and memory
    // figures, which the card does not show: its rows stay as they are
    // instead of being built again.
    const Servers first = serversOn({3000, 4000});
    show(first);
    LocalServersCard card(model().get<LocalhostStore>(), [] {});
    const auto before = card.openButtons();
    ASSERT_EQ(before.size(), 2);

    Servers busier = first;
    for (Core::ProcessSample &p : busier.processes) {
        p.cpuTimeNs += 400'000'000;
        p.footprint = 300'000'000;
    }
    show(busier);
    EXPECT_EQ(card.openButtons(), before);

    // A change it shows (the health of a server) rebuilds them.
    Servers unhealthy = busier;
    unhealthy.health.insert(4000, Core::PortHealth::unhealthy(QStringLiteral("refused")));
    show(unhealthy);
    QStringList dots;
    for (const HealthDot *dot : card.findChildren<HealthDot *>())
        dots << dot->accessibleName();
    EXPECT_TRUE(dots.contains(Core::PortHealth::unhealthy(QStringLiteral("refused")).summary()))
        << dots.join(QStringLiteral(", ")).toStdString();
}
