#pragma once

#include <QHash>
#include <QWidget>

class AppModel;
class AppSettings;
class QAbstractButton;
class QButtonGroup;
class QLabel;
class ToggleSwitch;

// The settings form: appearance, opening at login (with the reason when that
// failed) and the Dock icon. Every control writes through `AppSettings` and
// follows it back, so a change that did not take shows as it really is.
class GeneralSettings : public QWidget {
    Q_OBJECT
public:
    explicit GeneralSettings(AppSettings &settings, QWidget *parent = nullptr);

    static constexpr int width = 480;

    // The segment for "system", "light" or "dark"; nothing for another value.
    QAbstractButton *appearanceSegment(const QString &value) const { return segments_.value(value); }
    ToggleSwitch *openAtLoginToggle() const { return openAtLogin_; }
    ToggleSwitch *showDockIconToggle() const { return showDockIcon_; }
    QLabel *loginErrorLabel() const { return loginError_; }
    QLabel *noteLabel() const { return note_; }

private:
    void syncAppearance();
    void syncLogin();
    void syncDockIcon();

    AppSettings &settings_;
    QButtonGroup *appearance_ = nullptr;
    QHash<QString, QAbstractButton *> segments_;
    ToggleSwitch *openAtLogin_ = nullptr;
    QLabel *loginError_ = nullptr;
    ToggleSwitch *showDockIcon_ = nullptr;
    QLabel *note_ = nullptr;
};

// The settings window's content: the general form at its natural height.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    explicit SettingsView(QWidget *parent = nullptr);
    explicit SettingsView(AppModel &model, QWidget *parent = nullptr);
    explicit SettingsView(AppSettings &settings, QWidget *parent = nullptr);

    GeneralSettings *general() const { return general_; }

private:
    GeneralSettings *general_ = nullptr;
};
