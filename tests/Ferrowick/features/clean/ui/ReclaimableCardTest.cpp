/*
 * Checks the card that sums up developer caches: its sentence for each measuring state, and that
 * the card made from the Clean feature's own list opens the Clean page.
 */
#include "Ferrowick/features/clean/ui/ReclaimableCard.h"
#include "Ferrowick/features/clean/ui/CleanFeature.h"
#include "SharedModel.h"
#include "SharedWindow.h"

#include <QAbstractButton>
#include <gtest/gtest.h>

#include <memory>

TEST(ReclaimableCard, TextForEachMeasuringState)
{
    constexpr quint64 GiB = 1024ull * 1024 * 1024;
    // The arguments are whether measuring runs, whether a size is known, and the bytes. Running
    // measurement wins over a known size, and 3 * GiB / 2 prints as 1.5 GB.
    EXPECT_EQ(ReclaimableCard::reclaimableText(false, false, 0), "Open Clean to measure caches.");
    EXPECT_EQ(ReclaimableCard::reclaimableText(false, true, 3 * GiB / 2), "1.5 GB in dev caches");
    EXPECT_EQ(ReclaimableCard::reclaimableText(true, true, 3 * GiB / 2), "Measuring dev caches…");
    EXPECT_EQ(ReclaimableCard::reclaimableText(true, false, 0), "Measuring dev caches…");
}

TEST(ReclaimableCard, ShowsTheStoreAndOpensTheCleanPage)
{
    AppModel &model = freshSharedModel();
    // As the overview makes it.
    const std::unique_ptr<QWidget> made(cleanFeatureUi().cards.value(0).make(model, sharedWindowState()));
    auto &card = *qobject_cast<ReclaimableCard *>(made.get());
    EXPECT_EQ(card.line(), "Open Clean to measure caches.");
    card.showButton()->click();
    EXPECT_EQ(sharedWindowState().selection(), Section::clean);
}
