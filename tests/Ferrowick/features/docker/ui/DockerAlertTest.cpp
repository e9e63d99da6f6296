/*
 * Checks the message box that DockerView raises for the store's error and notice: which goes
 * first, how dismissing clears the store, and how wide the box is. Tests set the store directly
 * and wait for the box, without running any tool.
 */
#include "Ferrowick/features/docker/ui/DockerView.h"

#include "../StoreFixture.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct AlertFixture : StoreFixture {
    std::unique_ptr<DockerView> view = std::make_unique<DockerView>(*store);
    // The view works on the store in the base class, so it goes first.
    ~AlertFixture() { view.reset(); }

    bool waitForAlert()
    {
        return QTest::qWaitFor([&] { return view->alert() && view->alert()->isVisible(); }, 10000);
    }
    QString message() const
    {
        // This is Qt's internal object name for the informative text; the label may be missing,
        // which reads as empty text.
        auto *label = view->alert()->findChild<QLabel *>("qt_msgbox_informativelabel");
        return label ? label->text() : QString();
    }
};

} // namespace

TEST(DockerAlert, ANoticeIsInformationAndAFailureGoesBeforeIt)
{
    AlertFixture f;
    f.store->setNotice(DockerEngineStarter::systemServiceText);
    ASSERT_TRUE(f.waitForAlert());
    QMessageBox *alert = f.view->alert();
    EXPECT_EQ(alert->icon(), QMessageBox::Information);
    EXPECT_EQ(alert->text(), DockerView::noticeTitle);
    EXPECT_EQ(alert->windowTitle(), DockerView::noticeTitle);
    EXPECT_EQ(f.message(), DockerEngineStarter::systemServiceText);

    // The open box is changed in place and at once, so the pointer taken above stays good without
    // another wait.
    f.store->setError(QStringLiteral("boom"));
    EXPECT_EQ(alert->icon(), QMessageBox::Warning);
    EXPECT_EQ(alert->text(), DockerView::failureTitle);
    EXPECT_EQ(f.message(), "boom");
    // Dismissing the failure leaves the notice, which shows next.
    alert->button(QMessageBox::Ok)->click();
    EXPECT_EQ(f.store->error(), std::nullopt);
    EXPECT_EQ(f.store->notice(), DockerEngineStarter::systemServiceText);
    ASSERT_TRUE(f.waitForAlert());
    EXPECT_EQ(f.view->alert()->text(), DockerView::noticeTitle);
    // Rejecting the box clears the notice just as the OK button cleared the failure.
    f.view->alert()->reject();
    EXPECT_EQ(f.store->notice(), std::nullopt);
    EXPECT_FALSE(f.view->alert()->isVisible());
}

TEST(DockerAlert, IsWideEnoughForItsWholeTitle)
{
    // The title in a window manager's bold title font, with room for the
    // window's icon and three title-bar buttons.
    const auto fits = [](QMessageBox *alert) {
        QFont font = QApplication::font("QMdiSubWindowTitleBar");
        font.setBold(true);
        // Adds 4 * 28 = 112 pixels to the title's width, 28 for the icon and for each button.
        return alert->width() >= QFontMetrics(font).horizontalAdvance(alert->windowTitle()) + 4 * 28;
    };
    AlertFixture f;
    // A short message makes the narrowest box.
    f.store->setError(QString());
    ASSERT_TRUE(f.waitForAlert());
    EXPECT_TRUE(fits(f.view->alert())) << f.view->alert()->width();
    // Dismissed first, since a standing failure would be shown before the notice.
    f.view->alert()->reject();
    f.store->setNotice(QStringLiteral("x"));
    ASSERT_TRUE(f.waitForAlert());
    EXPECT_TRUE(fits(f.view->alert())) << f.view->alert()->width();
    f.view->alert()->reject();
}
