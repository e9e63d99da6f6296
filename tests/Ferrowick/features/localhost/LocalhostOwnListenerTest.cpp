/*
 * Passes two listeners to the row builder, one held by the test process itself, and expects a
 * single row, that of the other process, pid 100.
 */
#include "Ferrowick/features/localhost/LocalhostStore.h"
#include "Ferrowick/model/ListeningPorts.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

TEST(LocalhostStore, TheApplicationsOwnListenerIsNoServerRow)
{
    const auto own = qint32(QCoreApplication::applicationPid());
    const ListeningPorts listening{
        {Core::ListeningPort{3000, 100, true, false}, Core::ListeningPort{3001, own, false, false}}, {}};
    const QList<PortRow> rows = LocalhostStore().rows({}, {}, listening, {}, {});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].port.pid, 100);
}
