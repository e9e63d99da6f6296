#include "Ferrowick/ui/LayoutsBeforePaint.h"

#include "PaintCounter.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Turns of the event loop without waiting for anything: each delivers what
// was posted before it, as the loop does between two waits.
void turns(int count)
{
    for (int i = 0; i < count; ++i)
        QCoreApplication::sendPostedEvents();
}

// A window whose label sits in a box, in a box, in a box: a second line on
// the label makes every box taller, one layout at a time. Beside the label,
// a mark that is hidden for now.
struct Nested {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    QLabel *label = nullptr;
    QLabel *mark = nullptr;

    Nested()
    {
        QWidget *outer = window.get();
        for (int depth = 0; depth < 4; ++depth) {
            auto *box = new QWidget;
            auto *layout = new QVBoxLayout(outer);
            layout->setContentsMargins(4, 4, 4, 4);
            layout->addWidget(box);
            layout->addStretch();
            outer = box;
        }
        label = new QLabel(QStringLiteral("one line"));
        mark = new QLabel(QStringLiteral("mark"));
        auto *inner = new QVBoxLayout(outer);
        inner->addWidget(label);
        inner->addWidget(mark);
        mark->hide();
        window->resize(300, 400);
    }
};

} // namespace

// A change deep in a window is painted once, with everything around it in
// its new place: not once before the layouts above it have run, or before
// a widget shown has had its deferred update, and again after.
TEST(LayoutsBeforePaint, ADeepChangeIsPaintedOnceInItsFinalPlace)
{
    const std::function<void(Nested &)> changes[] = {
        [](Nested &n) { n.label->setText(QStringLiteral("two\nlines")); },
        // Shown by a queued call, as views refresh after a pass, while a
        // repaint is already asked for.
        [](Nested &n) {
            n.label->update();
            QMetaObject::invokeMethod(
                n.mark, [mark = n.mark] { mark->show(); }, Qt::QueuedConnection);
        },
    };
    for (int change = 0; change < 2; ++change) {
        for (bool settled : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "change " << change << (settled ? ", settled" : ""));
            Nested nested;
            if (settled)
                new LayoutsBeforePaint(nested.window.get());
            nested.window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(nested.window.get()));
            turns(20);
            const PaintCounter *paints = new PaintCounter(nested.window.get());
            const int before = nested.label->height() + nested.mark->y();

            changes[change](nested);
            turns(20);

            ASSERT_NE(nested.label->height() + nested.mark->y(), before); // laid out by now
            if (settled)
                EXPECT_EQ(paints->count, 1);
            else
                EXPECT_GT(paints->count, 1); // what the window does on its own
        }
    }
}
