#include "Ferrowick/ui/ContentUnavailableView.h"
#include "Ferrowick/ui/ElidedLabel.h"
#include "Ferrowick/ui/SegmentedControl.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

// A click only tells the owner; what shows as chosen is what the owner set,
// so a choice that did not take never looks taken.
TEST(SegmentedControl, AClickAsksTheOwnerAndChangesNothingByItself)
{
    SegmentedControl control(QStringList{QStringLiteral("1 h"), QStringLiteral("6 h"), QStringLiteral("24 h")});
    ASSERT_EQ(control.count(), 3);
    EXPECT_EQ(control.currentIndex(), -1);
    control.setCurrentIndex(2);
    QSignalSpy activated(&control, &SegmentedControl::activated);
    QSignalSpy chosen(&control, &SegmentedControl::chosen);

    control.segmentAt(0)->click();
    ASSERT_EQ(activated.size(), 1);
    EXPECT_EQ(activated[0][0].toInt(), 0);
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].toString(), "0");
    EXPECT_EQ(control.currentIndex(), 2);
    // Pressing the chosen segment leaves it chosen.
    control.segmentAt(2)->click();
    EXPECT_TRUE(control.segmentAt(2)->isChecked());

    control.setValue(QStringLiteral("1"));
    EXPECT_EQ(control.currentIndex(), 1);
    EXPECT_EQ(control.value(), "1");
    control.setValue(QStringLiteral("none of them"));
    EXPECT_EQ(control.currentIndex(), -1);
    EXPECT_TRUE(control.value().isEmpty());
    EXPECT_EQ(activated.size(), 2) << "setting a value is not a click";
}

// Names and paths come from outside: never read as markup. Parts that are
// empty take no room.
TEST(ContentUnavailableView, ShowsPlainTextAndOnlyThePartsItHas)
{
    ContentUnavailableView view(QStringLiteral("shippingbox"), QStringLiteral("<b>web</b>"));
    const auto labels = view.findChildren<QLabel *>();
    for (const QLabel *label : labels) {
        if (label->pixmap().isNull()) { // the symbol's label shows no text
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    }
    EXPECT_EQ(view.title(), "<b>web</b>");
    EXPECT_EQ(view.symbol(), "shippingbox");
    auto shown = [&](const QString &text) {
        for (const QLabel *label : labels)
            if (label->text() == text)
                return !label->isHidden();
        return false;
    };
    EXPECT_FALSE(view.actionButton()->isVisibleTo(&view));

    view.setDescription(QStringLiteral("Nothing runs."));
    view.setDetail(QStringLiteral("permission denied"));
    view.setAction(QStringLiteral("Start"));
    EXPECT_TRUE(shown("Nothing runs."));
    EXPECT_TRUE(shown("permission denied"));
    EXPECT_TRUE(view.actionButton()->isVisibleTo(&view));
    QSignalSpy triggered(&view, &ContentUnavailableView::actionTriggered);
    view.actionButton()->click();
    EXPECT_EQ(triggered.size(), 1);

    view.setDescription({});
    view.setDetail({});
    view.setAction({});
    EXPECT_FALSE(view.actionButton()->isVisibleTo(&view));
    for (const QLabel *label : labels) {
        if (label->text().isEmpty() && label->pixmap().isNull()) {
            EXPECT_TRUE(label->isHidden());
        }
    }

    auto *scan = new QPushButton(QStringLiteral("Scan"));
    view.addAction(scan);
    EXPECT_EQ(scan->parent(), &view);
    EXPECT_TRUE(scan->isVisibleTo(&view));
}

// An empty label keeps a line's height, so rows do not jump when text comes.
TEST(ElidedLabel, KeepsALineWhileEmptyAndGivesWayInWidth)
{
    ElidedLabel label;
    EXPECT_EQ(label.minimumSizeHint().width(), 0);
    EXPECT_EQ(label.minimumSizeHint().height(), label.fontMetrics().height());
    label.setText(QStringLiteral("<i>raw</i>"));
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
}
