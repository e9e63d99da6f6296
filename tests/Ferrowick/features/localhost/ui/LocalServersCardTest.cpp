#include "Ferrowick/features/localhost/ui/LocalServersCard.h"
#include "Ferrowick/model/AppModel.h"
#include "SharedModel.h"

#include <QAbstractButton>
#include <gtest/gtest.h>

using namespace ModelBuilders;

class LocalServersCardTest : public SharedModelTest {};

TEST_F(LocalServersCardTest, FiveServersByPortOrTheEmptyLine)
{
    model().setSnapshot(snapshotWith(0, 0, {9000, 3000, 5173, 8080, 4000, 6000, 7000, 8000, 5000}));
    LocalServersCard card(model());
    EXPECT_EQ(card.lines(), (QStringList{":3000 server3000", ":4000 server4000", ":5000 server5000", ":5173 server5173",
                                         ":6000 server6000"}));
    const auto open = card.openButtons();
    ASSERT_EQ(open.size(), 5);
    EXPECT_EQ(open.first()->toolTip(), "Open in Browser");
    EXPECT_EQ(open.first()->accessibleName(), "Open localhost:3000 in browser");

    // The store's rows change with the snapshot, and the card with them.
    model().setSnapshot(snapshotWith(0, 0, {}));
    EXPECT_EQ(card.lines(), QStringList{"Nothing listening."});
    EXPECT_TRUE(card.openButtons().isEmpty());

    card.showButton()->click();
    EXPECT_EQ(model().selection(), Section::localhost);
}
