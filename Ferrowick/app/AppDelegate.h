#pragma once

#include "Ferrowick/model/Section.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <optional>

class AppModel;
class FeatureCatalog;
class MainWindowController;
class WindowState;
namespace Platform {
class Notifications;
}

// Answers the desktop on the application's behalf: the launch sequence,
// termination, reopening, links of the ferrowick: scheme and the user's
// answers to notifications.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    AppDelegate(AppModel &model, WindowState &window, MainWindowController &windows,
                Platform::Notifications &notifications, QObject *parent = nullptr);

    // What an accepted link asks for: the palette, or a section.
    struct DeepLink {
        bool palette = false;
        std::optional<Section> section;
        friend bool operator==(const DeepLink &, const DeepLink &) = default;
    };
    // Reads a link from its raw text: the scheme must be exactly "ferrowick"
    // and the host (as written, percent-encoding kept) exactly "palette" or a
    // section's raw value; path, query and fragment do not matter.
    static std::optional<DeepLink> parseDeepLink(const QString &raw, const FeatureCatalog &pages);
    // The scheme and the host of a raw URL, as written; nothing when absent.
    static std::optional<QString> rawScheme(const QString &raw);
    static std::optional<QString> rawHost(const QString &raw);

    // A notification's user-info as text: every value as its textual form.
    static QHash<QString, QString> textualUserInfo(const QVariantMap &userInfo);

    void applicationDidFinishLaunching();
    // A settings folder that is not the user's alone is not used: says so
    // once, beside the window, rather than only in the log.
    void warnAboutRefusedSettings();
    void applicationWillTerminate();
    void openURLs(const QStringList &urls);
    // Closing the main window never quits.
    static bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // The notification's own click, as the notification server names it.
    static inline const QString defaultActionIdentifier = QStringLiteral("default");
    // "quit" ends every instance of the notification's application; a click
    // or "show" brings the main window.
    void didReceiveNotificationResponse(const QString &actionIdentifier, const QVariantMap &userInfo);

    // The menu commands.
    void togglePalette();
    void showWelcome();
    void goTo(Section section);

    // Brings the application's windows to the front.
    static void activateApplication();
    // Whether any window that can become the main window is on screen.
    static bool anyWindowVisible();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void recomputeWindowVisible();

    AppModel &model_;
    WindowState &window_;
    MainWindowController &windows_;
    Platform::Notifications &notifications_;
    bool visibilityCheckPending_ = false;
};
