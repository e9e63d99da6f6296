#pragma once

#include "Ferrowick/model/Section.h"

#include <QObject>
#include <optional>

class AppModel;

// What the main window and its companions show: the page selected, whether
// the palette and the welcome are up, whether the window is visible and
// whether the desktop has a tray. Setters notify only on a change. Made by
// whoever builds the main window and handed to the views that read or
// steer it.
class WindowState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool paletteShown READ paletteShown WRITE setPaletteShown NOTIFY paletteShownChanged)
    Q_PROPERTY(bool welcomeShown READ welcomeShown WRITE setWelcomeShown NOTIFY welcomeShownChanged)
    Q_PROPERTY(bool windowVisible READ windowVisible WRITE setWindowVisible NOTIFY windowVisibleChanged)
    Q_PROPERTY(bool trayAvailable READ trayAvailable WRITE setTrayAvailable NOTIFY trayAvailableChanged)
public:
    // Over `model`, which must outlive it: the selection starts on the page
    // the "initialSection" default names when a feature registered it (the
    // overview otherwise), the welcome is shown until the user finished it
    // once, and the model's passes follow the window's visibility (the
    // sampler reads more often while the window is shown).
    explicit WindowState(AppModel &model, QObject *parent = nullptr);

    std::optional<Section> selection() const { return selection_; }
    void setSelection(std::optional<Section> section);
    bool paletteShown() const { return paletteShown_; }
    void setPaletteShown(bool value);
    bool welcomeShown() const { return welcomeShown_; }
    void setWelcomeShown(bool value);
    bool windowVisible() const { return windowVisible_; }
    void setWindowVisible(bool value);
    // Whether the desktop shows the application's tray icon now: without
    // one, closing the main window quits, since nothing would be left to
    // reach the application by.
    bool trayAvailable() const { return trayAvailable_; }
    void setTrayAvailable(bool value);

signals:
    void selectionChanged();
    void paletteShownChanged();
    void welcomeShownChanged();
    void windowVisibleChanged();
    void trayAvailableChanged();
    // Activate the application and show the main window.
    void showMainWindowRequested();
    // Open the settings window (the palette's command).
    void settingsRequested();

private:
    std::optional<Section> selection_ = Section::overview;
    bool paletteShown_ = false;
    bool welcomeShown_ = false;
    bool windowVisible_ = true;
    bool trayAvailable_ = true;
};
