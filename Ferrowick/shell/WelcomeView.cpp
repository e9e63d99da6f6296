/*
 * Builds the three-page onboarding and the dialog around it. The constructor first makes the pages
 * and footer, then fills them through the sync methods and setStep, which write to widgets the
 * builders created. The primary button walks the steps; on the last one it stores the
 * "onboardingDone" default and turns the welcome off in WindowState, while rejecting the dialog
 * only turns it off. Notification state is read through the functions in Environment when the view
 * is shown, when the application becomes active and shortly after asking. The login box writes to
 * AppSettings on a click and is rewritten when the settings change.
 */
#include "Ferrowick/shell/WelcomeView.h"

#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/AppSettings.h"
#include "Ferrowick/shell/NotificationCategories.h"
#include "Ferrowick/shell/Shortcuts.h"
#include "Ferrowick/shell/WindowState.h"
#include "Ferrowick/ui/Accessible.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"
#include "Platform/desktop/Notifications.h"
#include "Platform/session/UserDefaults.h"

#include <QCheckBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kStepPadding = 28;
constexpr int kFooterPadding = 16;
constexpr int kStepSpacing = 16;
constexpr qreal kTitle2Symbol = 20; // a symbol at title-2 size

QColor accent(const QWidget *w) { return w->palette().color(QPalette::Highlight); }
// These take a palette instead of returning a fixed colour, so they can be handed over as the tone
// of a symbol or text.
QColor accentOf(const QPalette &p) { return p.color(QPalette::Highlight); }
QColor primaryOf(const QPalette &p) { return Theme::primary(p); }
QColor greenOf(const QPalette &p) { return SystemStyle::colour(SystemStyle::Colour::green, p); }

QLabel *textLabel(const QString &text, const QFont &font, bool secondary, QWidget *parent = nullptr)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    // The sheet has a fixed width, so a long text has to break into lines instead of asking for
    // more room.
    label->setWordWrap(true);
    if (secondary)
        SystemStyle::setSecondaryText(label);
    return label;
}

QLabel *symbolLabel(const QString &name, std::function<QColor(const QPalette &)> tone, qreal size, int frameWidth)
{
    auto *label = new QLabel;
    label->setProperty("symbol", name);
    SystemStyle::setSymbol(label, name, size, std::move(tone));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The fixed frame keeps the texts of stacked rows aligned, however wide each symbol is.
    label->setFixedWidth(frameWidth);
    return label;
}

// A symbol beside its title and a wrapping explanation; `textColumn`, when
// given, receives the column that holds the two.
QHBoxLayout *iconTextRow(const QString &symbol, const QString &title, const QString &text,
                         Qt::Alignment symbolAlignment, QVBoxLayout **textColumn = nullptr)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    QLabel *icon = symbolLabel(symbol, accentOf, kTitle2Symbol, 32);
    // Only the vertical part of the caller's alignment is used; the symbol stays centred across
    // its 32-pixel frame. This replaces the top alignment set by symbolLabel.
    icon->setAlignment(Qt::AlignHCenter | (symbolAlignment & Qt::AlignVertical_Mask));
    row->addWidget(icon, 0, symbolAlignment);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(textLabel(title, SystemStyle::headline(), false));
    column->addWidget(textLabel(text, SystemStyle::callout(), true));
    // The text column takes all the spare width, so widgets a caller adds to the row later end up
    // at its right edge.
    row->addLayout(column, 1);
    if (textColumn)
        *textColumn = column;
    return row;
}

// A symbol followed by a line of text; `textOut` receives the text's label.
QWidget *symbolLine(const QString &symbol, const QString &text, QLabel **textOut = nullptr)
{
    auto *line = new QWidget;
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(symbolLabel(symbol, primaryOf, 15, 18), 0, Qt::AlignVCenter);
    QLabel *label = textLabel(text, SystemStyle::body(), false);
    row->addWidget(label, 1);
    if (textOut)
        *textOut = label;
    return line;
}

// The three step dots of the footer.
class StepDots : public QWidget {
public:
    // Three dots of 7 with two gaps of 6 make 33 by 7. The numbers must agree with paintEvent and
    // with WelcomeView::stepCount, or dots are cut off.
    explicit StepDots(QWidget *parent) : QWidget(parent) { setFixedSize(3 * 7 + 2 * 6, 7); }
    void setCurrent(int step)
    {
        current_ = step;
        update();
    }
    int current() const { return current_; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < WelcomeView::stepCount; ++i) {
            p.setBrush(i == current_ ? accent(this) : Theme::withOpacity(Theme::secondary(palette()), 0.4));
            // Each dot starts 13 after the one before: at 0, 13 and 26, so the last ends at 33,
            // the width of the widget.
            p.drawEllipse(QRectF(i * (7 + 6), 0, 7, 7));
        }
    }

private:
    int current_ = 0;
};

// The button always has a 2px border, transparent until the focus rule colours it, so gaining
// focus doesn't change its size. Colours are palette roles, not fixed values.
QString prominentStyle()
{
    return QStringLiteral("QPushButton { background: palette(highlight); color: palette(highlighted-text);"
                          " border: 2px solid transparent; border-radius: 6px; padding: 3px 14px;"
                          " font-weight: 600; }"
                          "QPushButton:pressed { background: palette(dark); }") +
           Accessible::focusBorderRule();
}

} // namespace

// The functions keep a plain pointer to the model's notification centre, which must outlive them.
// Without a centre the first answers false and the second does nothing, so the view needs no
// special case.
WelcomeView::Environment WelcomeView::desktopEnvironment(const AppModel &model)
{
    Environment env;
    Platform::Notifications *center = model.environment().notifications;
    env.notificationsAuthorized = [center] { return center && center->isAuthorized(); };
    env.requestNotifications = [center] {
        if (!center)
            return;
        center->requestAuthorization();
        registerNotificationCategories(*center);
    };
    // The application is the timer's context, so the work runs on the GUI thread but isn't
    // cancelled when the view goes away. Callers must guard what they capture.
    env.schedule = [](int ms, std::function<void()> work) { QTimer::singleShot(ms, qApp, std::move(work)); };
    env.defaults = model.environment().defaults;
    return env;
}

// Keeps references to the model and the window state, so both must outlive the view.
WelcomeView::WelcomeView(AppModel &model, WindowState &window, Environment environment, QWidget *parent)
    : QWidget(parent), model_(model), window_(window), env_(std::move(environment))
{
    setFixedSize(sheetWidth, sheetHeight);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    pages_ = new QStackedWidget(this);
    // The order of these three calls gives the page indexes that setStep uses: 0 features, 1
    // permissions, 2 all set.
    pages_->addWidget(buildFeatures());
    pages_->addWidget(buildPermissions());
    pages_->addWidget(buildAllSet());
    column->addWidget(pages_, 1);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(128,128,128,0.3); border: none;"));
    column->addWidget(divider);

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(kFooterPadding, kFooterPadding, kFooterPadding, kFooterPadding);
    footer->setSpacing(8);
    dots_ = new StepDots(this);
    footer->addWidget(dots_, 0, Qt::AlignVCenter);
    footer->addStretch(1);
    back_ = new QPushButton(QStringLiteral("Back"), this);
    // In a dialog an auto-default button becomes the default while it has focus. Turned off,
    // Return stays with the primary button.
    back_->setAutoDefault(false);
    connect(back_, &QPushButton::clicked, this, [this] { setStep(step_ - 1); });
    footer->addWidget(back_);
    primary_ = new QPushButton(this);
    primary_->setDefault(true);
    primary_->setStyleSheet(prominentStyle());
    connect(primary_, &QPushButton::clicked, this, &WelcomeView::continueOrFinish);
    footer->addWidget(primary_);
    column->addLayout(footer);

    AppSettings &settings = model_.settings();
    connect(&settings, &AppSettings::launchAtLoginChanged, this, &WelcomeView::syncLogin);
    connect(&settings, &AppSettings::loginErrorChanged, this, &WelcomeView::syncLogin);
    // Back from the desktop's settings, the rows are current without a click.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refreshPermissions();
    });

    // The signals connected above report only later changes, so the starting state is applied by
    // hand. The notification rows show "not determined" here; the environment is first asked in
    // showEvent. Although step_ is already 0, setStep(0) is needed to hide Back and give the
    // primary button its text.
    syncLogin();
    syncPermissionRows();
    setStep(0);
}

QString WelcomeView::noNotificationServerText()
{
    return QStringLiteral("No notification service is running on this desktop, so Ferrowick can't show alerts.");
}

QString WelcomeView::paletteTip()
{
    return QStringLiteral("Press %1 anywhere in Ferrowick to search and run any action.")
        .arg(Shortcuts::hint(Shortcuts::commandPalette()));
}

// Provisional counts as granted; not determined, denied and ephemeral don't. refreshPermissions
// itself only produces authorized or notDetermined.
bool WelcomeView::isGranted(NotificationStatus status)
{
    return status == NotificationStatus::authorized || status == NotificationStatus::provisional;
}

// The cast holds because the constructor stores a StepDots in dots_. The member is a plain QWidget
// pointer since StepDots is local to this source file.
int WelcomeView::highlightedDot() const { return static_cast<StepDots *>(dots_)->current(); }

// A notification server may have come or gone while the view was hidden, so the answer is read
// again at each show.
void WelcomeView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refreshPermissions();
}

void WelcomeView::refreshPermissions()
{
    // The desktop grants no permission as such: notifications can be shown
    // exactly when a notification server is there.
    const bool authorized = env_.notificationsAuthorized && env_.notificationsAuthorized();
    // Without a server the status is notDetermined, not denied, which keeps the Turn On button
    // available for another try.
    notifications_ = authorized ? NotificationStatus::authorized : NotificationStatus::notDetermined;
    // The note needs both an earlier request and a missing server. On a desktop without one, the
    // first show offers only the button; after a click and the refresh, the note appears too. If a
    // server starts later, the next refresh removes both and shows "On".
    notificationsUnavailable_ = askedForNotifications_ && !authorized;
    syncPermissionRows();
}

// The default is written before the welcome is turned off, so whatever reacts to that change
// already finds the onboarding marked as done. Without a defaults store the sheet still closes,
// but nothing is recorded.
void WelcomeView::finish()
{
    if (env_.defaults)
        env_.defaults->set(QStringLiteral("onboardingDone"), true);
    window_.setWelcomeShown(false);
}

// The one place that changes step_, so page, dot, Back button and primary text stay in agreement.
// Out-of-range steps are clamped: -1 becomes 0 and 3 becomes 2.
void WelcomeView::setStep(int step)
{
    step_ = std::clamp(step, 0, stepCount - 1);
    pages_->setCurrentIndex(step_);
    static_cast<StepDots *>(dots_)->setCurrent(step_);
    back_->setVisible(step_ >= 1);
    primary_->setText(step_ < 2 ? QStringLiteral("Continue") : QStringLiteral("Get Started"));
}

void WelcomeView::continueOrFinish()
{
    if (step_ < 2)
        setStep(step_ + 1);
    else
        finish();
}

void WelcomeView::turnOnNotifications()
{
    // In any state but "not asked yet" this would send the user to the
    // desktop's settings, which has no such page: the button is not shown.
    if (notifications_ != NotificationStatus::notDetermined)
        return;
    if (env_.requestNotifications)
        env_.requestNotifications();
    // Set before scheduling: a schedule function that runs its work at once must already find it
    // true, or the refresh would leave the note hidden.
    askedForNotifications_ = true;
    // The view may be destroyed before the delay ends; the QPointer is then null and the work does
    // nothing. With no schedule function the rows wait for the next show or activation.
    if (env_.schedule)
        env_.schedule(refreshAfterRequestMs, [guard = QPointer<WelcomeView>(this)] {
            if (guard)
                guard->refreshPermissions();
        });
}

// Turns the status into what the row shows: "On" when granted, the button when not determined, and
// neither when denied or ephemeral. The note can accompany the button but never "On".
void WelcomeView::syncPermissionRows()
{
    const bool granted = isGranted(notifications_);
    notificationsOn_->setVisible(granted);
    notificationsTurnOn_->setVisible(!granted && notifications_ == NotificationStatus::notDetermined);
    notificationsNote_->setVisible(notificationsUnavailable_ && !granted);
}

void WelcomeView::syncLogin()
{
    AppSettings &settings = model_.settings();
    // setChecked doesn't emit clicked, the signal that writes the setting, so copying the setting
    // into the box can't start a loop.
    openAtLogin_->setChecked(settings.launchAtLogin());
    const auto error = settings.loginError();
    loginError_->setText(error.value_or(QString()));
    // Hidden without an error, so the label leaves no gap under the box.
    loginError_->setVisible(error.has_value());
}

// Like the other builders, returns a page without a parent; the stacked widget takes ownership
// when the constructor adds it.
QWidget *WelcomeView::buildFeatures()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(kStepPadding, kStepPadding, kStepPadding, kStepPadding);
    column->setSpacing(kStepSpacing);
    column->addWidget(textLabel(QStringLiteral("Welcome to Ferrowick"), SystemStyle::largeTitle(), false));
    column->addWidget(
        textLabel(QStringLiteral("Keeps your computer fast while you build."), SystemStyle::body(), true));
    struct Feature {
        const char *symbol;
        QString title;
        QString text;
    };
    const Feature features[] = {
        {"memorychip", QStringLiteral("Memory & Vitals"),
         QStringLiteral("See which apps use RAM, CPU, energy and network, and quit the heavy ones.")},
        {"network", QStringLiteral("Localhost & Projects"),
         QStringLiteral("Every dev server and container in one place. Start, stop, open and share them.")},
        {"sparkles", QStringLiteral("Clean"),
         QStringLiteral("Free space from dev caches, build folders, large files, leftovers and startup items.")},
        {"shield.lefthalf.filled", QStringLiteral("Guard"),
         QStringLiteral("Alerts before memory runs out, and auto-quits orphaned processes.")},
    };
    for (const Feature &f : features)
        column->addLayout(iconTextRow(QString::fromLatin1(f.symbol), f.title, f.text, Qt::AlignTop));
    column->addStretch(1);
    return page;
}

// Creates the widgets that syncPermissionRows, syncLogin and refreshPermissions work on, so it
// must run before any of them.
QWidget *WelcomeView::buildPermissions()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(kStepPadding, kStepPadding, kStepPadding, kStepPadding);
    column->setSpacing(kStepSpacing);
    column->addWidget(textLabel(QStringLiteral("Permissions"), SystemStyle::title(), false));
    // One permission is asked for here (Linux has no Full Disk Access gate).
    permissionsIntro_ = textLabel(permissionsIntroText(), SystemStyle::body(), true);
    column->addWidget(permissionsIntro_);

    auto onLabel = [this] {
        auto *on = new QWidget;
        auto *row = new QHBoxLayout(on);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        row->addWidget(symbolLabel(QStringLiteral("checkmark.circle.fill"), greenOf, 14, 16), 0, Qt::AlignVCenter);
        auto *text = new QLabel(QStringLiteral("On"));
        text->setFont(SystemStyle::body());
        SystemStyle::setTextTone(text, greenOf);
        row->addWidget(text);
        return on;
    };

    // Notifications. Asking cannot help when no notification server runs:
    // the row then says so instead of doing nothing.
    QVBoxLayout *notificationsText = nullptr;
    QHBoxLayout *notifications =
        iconTextRow(QStringLiteral("bell.badge"), QStringLiteral("Notifications"),
                    QStringLiteral("Memory pressure, leak and Guard alerts."), Qt::AlignVCenter, &notificationsText);
    // Not secondary, because the tone set next colours it red. It goes into the text column, below
    // the explanation, and syncPermissionRows decides when it is seen.
    notificationsNote_ = textLabel(noNotificationServerText(), SystemStyle::caption(), false);
    SystemStyle::setTextTone(notificationsNote_,
                             [](const QPalette &p) { return SystemStyle::colour(SystemStyle::Colour::red, p); });
    notificationsText->addWidget(notificationsNote_);
    // The "On" mark and the button share the right end of the row; syncPermissionRows shows at
    // most one of them.
    notificationsOn_ = onLabel();
    notifications->addWidget(notificationsOn_, 0, Qt::AlignVCenter);
    notificationsTurnOn_ = new QPushButton(QStringLiteral("Turn On…"));
    notificationsTurnOn_->setAutoDefault(false);
    connect(notificationsTurnOn_, &QPushButton::clicked, this, &WelcomeView::turnOnNotifications);
    notifications->addWidget(notificationsTurnOn_, 0, Qt::AlignVCenter);
    column->addLayout(notifications);
    // No full-disk-access row: the system has no such gate (the application
    // reads what the user can read), so there is nothing to grant.

    column->addSpacing(4);
    openAtLogin_ = new QCheckBox(QStringLiteral("Open Ferrowick at login"));
    openAtLogin_->setFont(SystemStyle::body());
    // The box must stand out from the sheet's background.
    SystemStyle::followPalette(openAtLogin_, [](QWidget *w) {
        // Changes only the Base colour, in a copy of the box's own palette, and picks it by
        // whether that palette is dark.
        QPalette box = w->palette();
        box.setColor(QPalette::Base, Theme::isDark(box) ? QColor(0x3a, 0x3b, 0x41) : QColor(Qt::white));
        w->setPalette(box);
    });
    // Connected to clicked and not toggled, so only the user's own action is written to the
    // settings.
    connect(openAtLogin_, &QCheckBox::clicked, this, [this](bool on) { model_.settings().setLaunchAtLogin(on); });
    column->addWidget(openAtLogin_);
    loginError_ = new QLabel;
    loginError_->setFont(SystemStyle::caption());
    loginError_->setWordWrap(true);
    SystemStyle::setTextTone(loginError_,
                             [](const QPalette &p) { return SystemStyle::colour(SystemStyle::Colour::red, p); });
    column->addWidget(loginError_);
    column->addStretch(1);
    return page;
}

QString WelcomeView::permissionsIntroText()
{
    return QStringLiteral("Notifications are optional. Ferrowick works without them and tells you when they are "
                          "needed.");
}

QString WelcomeView::closingText(bool trayAvailable)
{
    return trayAvailable ? QStringLiteral("Ferrowick keeps running in the system tray when you close this window.")
                         : QStringLiteral("This desktop has no system tray, so closing this window quits Ferrowick.");
}

QWidget *WelcomeView::buildAllSet()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(kStepPadding, kStepPadding, kStepPadding, kStepPadding);
    column->setSpacing(kStepSpacing);
    column->addWidget(textLabel(QStringLiteral("You're all set"), SystemStyle::title(), false));
    // A keyboard, not the command-key glyph: the shortcut is Ctrl+K here.
    column->addWidget(symbolLine(QStringLiteral("keyboard"), paletteTip()));
    // closing_ receives the text's label, so the line can be reworded while the sheet is open if
    // the tray appears or goes away. The label is also the context of the connection below, which
    // ends with it.
    column->addWidget(symbolLine(QStringLiteral("menubar.rectangle"), closingText(window_.trayAvailable()), &closing_));
    connect(&window_, &WindowState::trayAvailableChanged, closing_,
            [this] { closing_->setText(closingText(window_.trayAvailable())); });
    column->addStretch(1);
    return page;
}

WelcomeSheet::WelcomeSheet(AppModel &model, WindowState &window, QWidget *parent)
    : WelcomeSheet(model, window, WelcomeView::desktopEnvironment(model), parent)
{
}

WelcomeSheet::WelcomeSheet(AppModel &model, WindowState &window, WelcomeView::Environment environment, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Welcome to Ferrowick"));
    setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The dialog takes the size of its content, which the view fixes, and the user can't resize
    // it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    view_ = new WelcomeView(model, window, std::move(environment), this);
    layout->addWidget(view_);
    // Dismissed any other way than finishing: hidden until the next launch.
    connect(this, &QDialog::rejected, this, [&window] { window.setWelcomeShown(false); });
}
