#pragma once

#include <QHash>
#include <QWidget>

class AppModel;
class WindowState;
class AppSettings;
class QAbstractButton;
class QLabel;
class SegmentedControl;
class ToggleSwitch;

// The settings form: appearance, opening at login (with the reason when that
// failed) and the taskbar icon. Every control writes through `AppSettings` and
// follows it back, so a change that did not take shows as it really is.
class GeneralSettings : public QWidget {
    Q_OBJECT
public:
    explicit GeneralSettings(AppSettings &settings, QWidget *parent = nullptr);

    static constexpr int width = 480;

    // The segment for "system", "light" or "dark"; nothing for another value.
    QAbstractButton *appearanceSegment(const QString &value) const;
    ToggleSwitch *openAtLoginToggle() const { return openAtLogin_; }
    ToggleSwitch *showDockIconToggle() const { return showDockIcon_; }
    QLabel *loginErrorLabel() const { return loginError_; }
    QLabel *noteLabel() const { return note_; }
    // The note says what closing the main window does, with or without a tray.
    static QString noteText(bool trayAvailable);
    void setTrayAvailable(bool available);

private:
    void syncAppearance();
    void syncLogin();
    void syncDockIcon();

    AppSettings &settings_;
    SegmentedControl *appearance_ = nullptr;
    ToggleSwitch *openAtLogin_ = nullptr;
    QLabel *loginError_ = nullptr;
    ToggleSwitch *showDockIcon_ = nullptr;
    QLabel *note_ = nullptr;
};

// The settings window's content: the general form at its natural height.
// Escape and Ctrl+W close it, as they close any small window.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    SettingsView(AppModel &model, WindowState &window, QWidget *parent = nullptr);
    explicit SettingsView(AppSettings &settings, QWidget *parent = nullptr);

    GeneralSettings *general() const { return general_; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    GeneralSettings *general_ = nullptr;
};
