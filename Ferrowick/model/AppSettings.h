#pragma once

#include <QObject>
#include <QString>
#include <optional>

namespace Platform {
class UserDefaults;
class LoginItem;
} // namespace Platform

// The three user preferences. Appearance and the Dock-icon choice live in the
// user defaults under their own names; opening at login is read back from the
// autostart entry, never stored.
class AppSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showDockIcon READ showDockIcon WRITE setShowDockIcon NOTIFY showDockIconChanged)
    Q_PROPERTY(QString appearance READ appearance WRITE setAppearance NOTIFY appearanceChanged)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin NOTIFY launchAtLoginChanged)
public:
    AppSettings(Platform::UserDefaults &defaults, Platform::LoginItem *loginItem, QObject *parent = nullptr);
    ~AppSettings() override;

    bool showDockIcon() const { return showDockIcon_; }
    // Stores, writes and applies, even when the value is unchanged.
    void setShowDockIcon(bool value);
    QString appearance() const { return appearance_; }
    void setAppearance(const QString &value);
    bool launchAtLogin() const { return launchAtLogin_; }
    std::optional<QString> loginError() const { return loginError_; }

    void setLaunchAtLogin(bool enabled);
    void applyAppearance();
    // On Linux the Dock icon becomes the main window's task-bar entry.
    void applyDockIconPolicy();

signals:
    void showDockIconChanged();
    void appearanceChanged();
    void launchAtLoginChanged();
    void loginErrorChanged();
    // The shell paints itself in the chosen scheme when this arrives; the
    // settings know the choice, not how windows are drawn.
    void appearanceRequested(bool dark);
    // The main window applies its task-bar hint when this arrives.
    void dockIconPolicyRequested(bool showInTaskbar);

private:
    Platform::UserDefaults &defaults_;
    std::unique_ptr<Platform::LoginItem> ownedLoginItem_;
    Platform::LoginItem *loginItem_ = nullptr;
    bool showDockIcon_ = true;
    QString appearance_;
    bool launchAtLogin_ = false;
    std::optional<QString> loginError_;
};
