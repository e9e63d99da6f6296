#pragma once

#include "Ferrowick/model/Section.h"
#include "Ferrowick/shell/FeatureUi.h"

#include <QPointer>
#include <QWidget>

class AppModel;
class BrandBackground;
class CommandPaletteView;
class PageHeader;
class QMenuBar;
class QVariantAnimation;
class Sidebar;
class WelcomeSheet;
class WindowState;

// The root view of the main window: the sidebar beside the page of the
// selected section, over the tinted backdrop, with the command palette's
// overlay on top. Everything it shows follows the model and the window's
// state.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    MainWindow(AppModel &model, WindowState &window, QWidget *parent = nullptr);
    ~MainWindow() override;

    static constexpr int minimumWidth = 1000;
    static constexpr int minimumHeight = 660;
    static constexpr int sectionSpringMs = 320;
    static constexpr int leaveFadeMs = 120;
    static constexpr int paletteSpringMs = 180;

    Section shownSection() const { return shown_; }
    QWidget *page() const { return page_; }
    PageHeader *header() const { return header_; }
    Sidebar *sidebar() const { return sidebar_; }
    BrandBackground *background() const { return background_; }
    QWidget *paletteOverlay() const { return overlay_; }
    // The palette while it is shown (or fading out); none otherwise.
    CommandPaletteView *commandPalette() const;
    // The onboarding sheet while it is presented.
    WelcomeSheet *welcomeSheet() const;

    // Places the window's menu bar over the top strip of the backdrop.
    void setMenuBar(QMenuBar *menuBar);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void showSection(bool animated);
    const FeatureUi::Page &shownPage() const;
    void showPalette(bool animated);
    void layoutOverlays();
    void fillScreen();
    void syncWelcome();

    AppModel &model_;
    WindowState &window_;
    BrandBackground *background_ = nullptr;
    Sidebar *sidebar_ = nullptr;
    QWidget *detail_ = nullptr;
    QWidget *overlay_ = nullptr;
    QPointer<QMenuBar> menuBar_;
    Section shown_ = Section::overview;
    QPointer<QWidget> column_;
    PageHeader *header_ = nullptr;
    QWidget *page_ = nullptr;
    QVariantAnimation *enter_ = nullptr;
    QVariantAnimation *paletteFade_ = nullptr;
    QPointer<CommandPaletteView> palette_;
    QPointer<WelcomeSheet> welcome_;
};
