#include "Ferrowick/features/overview/ui/OverviewView.h"
#include "Ferrowick/features/clean/ui/ReclaimableCard.h"
#include "Ferrowick/features/docker/ui/ContainersCard.h"
#include "Ferrowick/features/localhost/ui/LocalServersCard.h"
#include "Ferrowick/features/memory/ui/HeaviestAppsCard.h"
#include "Ferrowick/features/memory/ui/MemorySummaryCard.h"
#include "Ferrowick/features/vitals/ui/TopEnergyCard.h"
#include "Ferrowick/features/vitals/ui/VitalsTiles.h"
#include "Ferrowick/shell/FeatureCatalog.h"
#include "SharedModel.h"
#include "SharedWindow.h"

#include <QCoreApplication>
#include <QPainter>
#include <gtest/gtest.h>

TEST(OverviewView, CardsStandInTheirRowsInRankOrder)
{
    AppModel &model = freshSharedModel();
    OverviewView view(model.get<FeatureCatalog>().overviewCards(), model, sharedWindowState());
    const auto &rows = view.rows();
    ASSERT_EQ(rows.size(), 4);
    ASSERT_EQ(rows[0].size(), 1);
    EXPECT_NE(qobject_cast<MemorySummaryCard *>(rows[0][0]), nullptr);
    ASSERT_EQ(rows[1].size(), 1);
    EXPECT_NE(qobject_cast<VitalsTiles *>(rows[1][0]), nullptr);
    ASSERT_EQ(rows[2].size(), 2);
    EXPECT_NE(qobject_cast<HeaviestAppsCard *>(rows[2][0]), nullptr);
    EXPECT_NE(qobject_cast<LocalServersCard *>(rows[2][1]), nullptr);
    ASSERT_EQ(rows[3].size(), 3);
    EXPECT_NE(qobject_cast<ContainersCard *>(rows[3][0]), nullptr);
    EXPECT_NE(qobject_cast<TopEnergyCard *>(rows[3][1]), nullptr);
    EXPECT_NE(qobject_cast<ReclaimableCard *>(rows[3][2]), nullptr);

    // Cards of one row share its width equally.
    view.resize(1200, 900);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_NEAR(rows[2][0]->width(), rows[2][1]->width(), 1);
    EXPECT_NEAR(rows[3][0]->width(), rows[3][2]->width(), 1);
    EXPECT_EQ(view.card<LocalServersCard>(), rows[2][1]);
}

namespace {
// Paints a flat colour where the window's backdrop would be.
class Backdrop : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Qt::magenta); }
};
} // namespace

TEST(OverviewView, TheBackdropShowsThroughThePage)
{
    AppModel &model = freshSharedModel();
    Backdrop window;
    window.resize(1100, 1600); // taller than the cards: empty page below them
    auto *page = new OverviewView(model.get<FeatureCatalog>().overviewCards(), model, sharedWindowState(), &window);
    page->setGeometry(window.rect());
    window.show();
    QCoreApplication::processEvents();
    const QImage shot = window.grab().toImage();
    // Below the last row, and in the page's padding beside the cards, the
    // page and its scroll area paint nothing of their own.
    for (const QPoint at : {QPoint(10, 1590), QPoint(550, 1590), QPoint(1095, 1200)})
        EXPECT_EQ(shot.pixelColor(at), QColor(Qt::magenta)) << at.x() << "," << at.y();
}
