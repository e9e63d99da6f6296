// The pages at the window's smallest size: nothing is cut or pushed out.

#include "Ferrowick/features/clean/CleanSection.h"
#include "Ferrowick/features/localhost/LocalhostStore.h"
#include "Ferrowick/features/localhost/ui/LocalhostView.h"
#include "Ferrowick/model/PassFeed.h"
#include "Ferrowick/shell/MainWindow.h"
#include "PassBuilders.h"
#include "SharedModel.h"
#include "SharedWindow.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// The main window's view in a window of the smallest size, laid out.
class MinimumSizeTest : public SharedModelTest {
protected:
    // Builds a window on the given section, brings it to the smallest size and returns its page,
    // ready to be measured. A further call replaces the host, which deletes the earlier window
    // along with any page taken from it.
    QWidget *open(Section section)
    {
        sharedWindowState().setSelection(section);
        host_ = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(host_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view_ = new MainWindow(model(), sharedWindowState(), host_.get());
        layout->addWidget(view_);
        host_->show();
        QCoreApplication::processEvents(); // the queued growth to the screen
        host_->setWindowState(Qt::WindowNoState);
        host_->resize(MainWindow::minimumWidth, MainWindow::minimumHeight);
        QCoreApplication::processEvents();
        // A layout can put off its work until a later event. Activating it here places the
        // children now, so that the tests measure final positions.
        if (QLayout *layout = view_->page()->layout())
            layout->activate();
        return view_->page();
    }
    std::unique_ptr<QWidget> host_;
    // Owned by host_ as its child, so it is valid only as long as that window.
    MainWindow *view_ = nullptr;
};

} // namespace

TEST_F(MinimumSizeTest, EveryCleanToolLabelIsWhole)
{
    QWidget *page = open(Section::clean);
    const QList<QToolButton *> buttons = page->findChildren<QToolButton *>();
    int tools = 0;
    for (QToolButton *b : buttons) {
        // Buttons whose text names no mode are not tools of this page and are passed over. The
        // count after the loop makes sure that a missing or altered label does not go unnoticed
        // that way.
        if (CleanSection::modeFromRawValue(b->text()) == std::nullopt)
            continue;
        ++tools;
        SCOPED_TRACE(b->text().toStdString());
        EXPECT_GE(b->width(), b->sizeHint().width());
        // A button's own position is relative to its parent, so its corner is mapped to the page
        // before the two are compared.
        const QRect inPage(b->mapTo(page, QPoint()), b->size());
        EXPECT_TRUE(page->rect().contains(inPage));
    }
    EXPECT_EQ(tools, CleanSection::allModes().size());
}

TEST_F(MinimumSizeTest, TheLocalhostDetailCardStaysInsideThePage)
{
    Core::ProcessSample server;
    server.pid = 700;
    server.name = "python3";
    server.path = "/usr/bin/python3";
    server.cwd = "/home/sam/code/api";
    setLatestListeners(model().passes(), {server}, {Core::ListeningPort{3000, 700, true, false}},
                       {{3000, Core::PortHealth::healthy(200)}});
    model().get<LocalhostStore>().setSelectedID(QStringLiteral("700:3000"));
    // Opened after the pass and the selection are in the model, so the page has a server to show
    // in its detail pane.
    QWidget *page = open(Section::localhost);
    auto *localhost = qobject_cast<LocalhostView *>(page);
    ASSERT_NE(localhost, nullptr);
    ASSERT_NE(localhost->detail(), nullptr);
    // The card holding the detail pane.
    QWidget *card = localhost->detail()->parentWidget()->parentWidget();
    const QRect inPage(card->mapTo(page, QPoint()), card->size());
    EXPECT_LE(inPage.right(), page->rect().right());
    // A page narrower than its own minimum would have to squeeze its contents or push them out.
    EXPECT_GE(page->width(), page->minimumSizeHint().width());
    // The selection lives in the shared model and would otherwise outlast this test.
    model().get<LocalhostStore>().setSelectedID(std::nullopt);
}
