#pragma once

#include <QDialog>
#include <QWidget>
#include <functional>

class AppModel;
class WindowState;
class QCheckBox;
class QLabel;
class QPushButton;
class QStackedWidget;
namespace Platform {
class UserDefaults;
}

// The onboarding: what the application does, the optional notifications
// with opening at login, and two tips. Finishing records that onboarding was
// done and closes the sheet; leaving any other way brings it back at the next
// launch.
class WelcomeView : public QWidget {
    Q_OBJECT
public:
    // The desktop's answer about notifications, in the words of the
    // notification centre.
    enum class NotificationStatus { notDetermined, denied, authorized, provisional, ephemeral };

    // What the view asks of the desktop; tests hand in their own.
    struct Environment {
        // A notification server is there to show notifications.
        std::function<bool()> notificationsAuthorized;
        // Asks for notifications and declares the notification categories.
        std::function<void()> requestNotifications;
        // Runs `work` once, `milliseconds` from now, on the GUI thread.
        std::function<void(int milliseconds, std::function<void()> work)> schedule;
        Platform::UserDefaults *defaults = nullptr;
    };
    // The notification server and settings the model was built over.
    static Environment desktopEnvironment(const AppModel &model);

    WelcomeView(AppModel &model, WindowState &window, Environment environment, QWidget *parent = nullptr);

    static constexpr int sheetWidth = 560;
    static constexpr int sheetHeight = 440;
    static constexpr int stepCount = 3;
    // After asking for notifications the rows are read again this much later.
    static constexpr int refreshAfterRequestMs = 1000;

    static bool isGranted(NotificationStatus status);

    int step() const { return step_; }
    NotificationStatus notifications() const { return notifications_; }

    // Reads the notification permission again and redraws its row.
    void refreshPermissions();
    // Records that onboarding was done and closes the sheet.
    void finish();

    QPushButton *backButton() const { return back_; }
    QPushButton *primaryButton() const { return primary_; }
    QWidget *notificationsOn() const { return notificationsOn_; }
    QPushButton *notificationsTurnOn() const { return notificationsTurnOn_; }
    // Under the notifications row once asking found no notification server.
    QLabel *notificationsNote() const { return notificationsNote_; }
    static QString noNotificationServerText();
    static QString paletteTip();
    // What closing the window does: with a tray the application keeps
    // running there, without one it quits.
    static QString closingText(bool trayAvailable);
    // Above the permission rows: there is one.
    static QString permissionsIntroText();
    QLabel *permissionsIntro() const { return permissionsIntro_; }
    QLabel *closingNote() const { return closing_; }
    QCheckBox *openAtLoginToggle() const { return openAtLogin_; }
    QLabel *loginErrorLabel() const { return loginError_; }
    // The step whose dot is highlighted.
    int highlightedDot() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void setStep(int step);
    void continueOrFinish();
    void turnOnNotifications();
    void syncPermissionRows();
    void syncLogin();
    QWidget *buildFeatures();
    QWidget *buildPermissions();
    QWidget *buildAllSet();

    AppModel &model_;
    WindowState &window_;
    Environment env_;
    int step_ = 0;
    NotificationStatus notifications_ = NotificationStatus::notDetermined;
    // Asked for notifications, and nothing could show them.
    bool notificationsUnavailable_ = false;
    bool askedForNotifications_ = false;
    QLabel *closing_ = nullptr;
    QLabel *permissionsIntro_ = nullptr;

    QStackedWidget *pages_ = nullptr;
    QWidget *dots_ = nullptr;
    QPushButton *back_ = nullptr;
    QPushButton *primary_ = nullptr;
    QWidget *notificationsOn_ = nullptr;
    QPushButton *notificationsTurnOn_ = nullptr;
    QLabel *notificationsNote_ = nullptr;
    QCheckBox *openAtLogin_ = nullptr;
    QLabel *loginError_ = nullptr;
};

// The sheet that holds a fresh onboarding over the main window. Closing it
// any other way than finishing only hides the onboarding until next time.
class WelcomeSheet : public QDialog {
    Q_OBJECT
public:
    WelcomeSheet(AppModel &model, WindowState &window, QWidget *parent);
    WelcomeSheet(AppModel &model, WindowState &window, WelcomeView::Environment environment, QWidget *parent);

    WelcomeView *view() const { return view_; }

private:
    WelcomeView *view_ = nullptr;
};
