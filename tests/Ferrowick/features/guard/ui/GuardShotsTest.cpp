// Pictures of the Guard page for a person to look at, not checks: run by hand
// on a real display server, such as (one command)
//   FERROWICK_SHOTS_DIR=/tmp/shots xvfb-run -a -s '-screen 0 1440x900x24'
//     env QT_QPA_PLATFORM=xcb ./FerrowickTests --gtest_also_run_disabled_tests
//     --gtest_filter='GuardShots.*'

#include "Ferrowick/features/guard/GuardStore.h"
#include "Ferrowick/features/guard/ui/AddRuleSheet.h"
#include "Ferrowick/features/guard/ui/AppPickerList.h"
#include "Ferrowick/features/guard/ui/GuardView.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/shell/MainWindowController.h"
#include "Ferrowick/shell/WindowState.h"
#include "Ferrowick/ui/Theme.h"
#include "Ferrowick/ui/ToggleSwitch.h"
#include "GuardFixture.h"
#include "Platform/session/UserDefaults.h"
#include "Shots.h"
#include "TestModel.h"
#include "common/TempHome.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A fixed catalog, so the pictures don't depend on the apps installed on the machine. Editor is
// running but `find` doesn't know it, which puts a row without an installed app's name in the
// picker.
AppCatalog catalog()
{
    AppCatalog c;
    c.find = [](const QString &id) -> std::optional<AppCatalog::App> {
        if (id == "org.example.Chat")
            return AppCatalog::App{"", "Chat"};
        if (id == "org.example.Browser")
            return AppCatalog::App{"", "Browser"};
        return std::nullopt;
    };
    c.running = [] {
        return QList<RunningApplication>{GuardFixture::app(1, "org.example.Browser"),
                                         GuardFixture::app(2, "org.example.Chat"),
                                         GuardFixture::app(3, "org.example.Editor")};
    };
    return c;
}

} // namespace

TEST(GuardShots, DISABLED_MainWindow)
{
    // The palette belongs to QApplication; under a plain core application the cast gives null and
    // the step is skipped.
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        Theme::applyPalette(*app, true);
    TempHome home;
    // The standard defaults must point into the temporary home before the model is built, or it
    // would start from the user's own settings. Locals are destroyed in reverse order, so the home
    // outlasts the model and the windows.
    Platform::UserDefaults::resetStandard(home.configHome() + "/Ferrowick/Ferrowick.conf");
    Platform::UserDefaults::standard().set("onboardingDone", true);
    TestModel owner;
    AppModel &model = *owner;
    WindowState state(model);
    MainWindowController windows(model, state);
    GuardStore &store = model.get<GuardStore>();
    // From here the store is filled so that the page's sections have something to show: rules,
    // leaks with their names, and meeting apps.
    store.setQuitRules({{"org.example.Chat", "Chat", 30}, {"org.example.Mail", "Mail", 120}});
    store.setAutoQuitOrphansMinutes(30);
    store.setAppNames({{"org.example.Browser", "Browser"}, {"node", "Node"}});
    store.setLeaking({{"org.example.Browser", 3.2e9}, {"node", 1.4e9}});
    store.setMeetingApps({"org.example.Chat", "org.example.Mail"});
    store.setMeetingMode(true);
    // Section and welcome state are set before the window shows, so the first frame is already the
    // Guard page.
    state.setSelection(Section::guardTab);
    state.setWelcomeShown(false);
    windows.show();
    // Waits for the window to exist and be visible, as the lines below dereference it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows.hostWindow() && windows.hostWindow()->isVisible(); }, 20000));
    Shots::settle(1500);
    Shots::screen("guard-page");
    Shots::widget(*windows.hostWindow(), "guard-page-window");
    // Closes the window through its controller while the model and state are still alive, then
    // lets pending events run.
    windows.windowWillClose();
    Shots::settle();
}

TEST(GuardShots, DISABLED_Pieces)
{
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        Theme::applyPalette(*app, true);
    GuardFixture f;
    // With no activity source the page shows its note on why the rules are paused, which is what
    // this picture is for.
    f.activity = false;
    f.store->setQuitRules({{"org.example.Chat", "Chat", 30}});
    GuardView view(*f.store, catalog());
    view.resize(1100, 640);
    view.show();
    Shots::widget(view, "guard-no-activity-source");

    view.openAddRule();
    ASSERT_TRUE(view.sheet());
    // One app with a catalog name and one without, so the picture shows both kinds of row ticked.
    view.sheet()->picker()->toggle("org.example.Browser")->click();
    view.sheet()->picker()->toggle("org.example.Editor")->click();
    Shots::widget(*view.sheet(), "guard-add-rule-sheet");
    // Rejecting closes the sheet without adding the ticked apps as rules.
    view.sheet()->reject();
}
