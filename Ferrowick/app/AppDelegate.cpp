/*
 * Turns desktop events into changes of the shared window state and calls on the main window
 * controller. Links, menu commands and notification clicks share the same pair of steps: raise the
 * windows already visible, then have the controller show the main window. In the other direction
 * an application-wide event filter keeps the windowVisible flag current, and togglePalette reads
 * that flag back. The filter is installed by applicationDidFinishLaunching, so the flag is not
 * followed before then.
 */
#include "Ferrowick/app/AppDelegate.h"

#include "Ferrowick/app/UpdateController.h"
#include "Ferrowick/engine/Workspace.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/shell/FeatureCatalog.h"
#include "Ferrowick/shell/MainWindowController.h"
#include "Ferrowick/shell/NotificationCategories.h"
#include "Ferrowick/shell/WindowState.h"
#include "Platform/desktop/Notifications.h"
#include "Platform/session/UserDefaults.h"

#include <QApplication>
#include <QEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMessageBox>
#include <QRegularExpression>
#include <QWidget>
#include <QWindow>

namespace {
// Compares code units against ASCII ranges because QChar::isLetter would also accept letters such
// as "é". Digits, "+", "-" and "." count from the second character on: "h2" passes, "2h" does not.
bool isSchemeCharacter(QChar c, bool first)
{
    const char16_t u = c.unicode();
    const bool letter = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
    if (first)
        return letter;
    return letter || (u >= u'0' && u <= u'9') || u == u'+' || u == u'-' || u == u'.';
}

// Windows that can become the main window: ordinary windows and dialogs.
bool canBecomeMain(const QWindow *w)
{
    // Popups, tool windows and tooltips have window types of their own, so comparing the exact
    // type leaves them out.
    const Qt::WindowType type = w->type();
    return type == Qt::Window || type == Qt::Dialog;
}
} // namespace

AppDelegate::AppDelegate(AppModel &model, WindowState &window, MainWindowController &windows,
                         Platform::Notifications &notifications, QObject *parent)
    : QObject(parent), model_(model), window_(window), windows_(windows), notifications_(notifications)
{
    // The tray menu's open command and a click on a notification both emit this signal, so they
    // bring the window up through this one place.
    connect(&window_, &WindowState::showMainWindowRequested, this, [this] {
        activateApplication();
        windows_.show();
    });
}

std::optional<QString> AppDelegate::rawScheme(const QString &raw)
{
    const qsizetype colon = raw.indexOf(u':');
    // Covers both a missing colon (-1) and an empty scheme (0, as in ":x").
    if (colon <= 0)
        return std::nullopt;
    for (qsizetype i = 0; i < colon; ++i) {
        if (!isSchemeCharacter(raw[i], i == 0))
            return std::nullopt;
    }
    return raw.left(colon);
}

std::optional<QString> AppDelegate::rawHost(const QString &raw)
{
    const auto scheme = rawScheme(raw);
    if (!scheme)
        return std::nullopt;
    const QString rest = raw.mid(scheme->size() + 1);
    if (!rest.startsWith(QLatin1String("//")))
        return std::nullopt; // no authority, so no host
    QString authority = rest.mid(2);
    // Path, query and fragment are cut off before "@" and ":" are looked for, since they may hold
    // these characters too: "//palette?a@b" has the host "palette", not "b".
    const qsizetype end = authority.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    if (end >= 0)
        authority.truncate(end);
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
        authority = authority.mid(at + 1);
    // A bracketed IPv6 address has colons of its own, so the port is not searched for there:
    // "[::1]:80" gives "[::1]". Without a closing bracket the text stays whole.
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        authority = close >= 0 ? authority.left(close + 1) : authority;
    } else if (const qsizetype port = authority.indexOf(u':'); port >= 0) {
        authority.truncate(port);
    }
    if (authority.isEmpty())
        return std::nullopt;
    return authority;
}

std::optional<AppDelegate::DeepLink> AppDelegate::parseDeepLink(const QString &raw, const FeatureCatalog &pages)
{
    const auto scheme = rawScheme(raw);
    if (!scheme || *scheme != u"ferrowick") // case-sensitive on purpose
        return std::nullopt;
    const auto host = rawHost(raw);
    if (!host)
        return std::nullopt;
    if (*host == u"palette")
        return DeepLink{true, std::nullopt};
    // A link that is not for the palette is returned only with a section; openURLs relies on this
    // when it reads the section unchecked.
    if (const auto section = pages.section(*host))
        return DeepLink{false, section};
    return std::nullopt;
}

QHash<QString, QString> AppDelegate::textualUserInfo(const QVariantMap &userInfo)
{
    QHash<QString, QString> text;
    for (auto it = userInfo.cbegin(); it != userInfo.cend(); ++it) {
        const QVariant &v = it.value();
        // The JSON value serves to recognise lists and maps, which become compact JSON such as
        // [1,"a"], because QVariant::toString gives no text for a QVariantMap. Other values go
        // through toString, so a string gets no JSON quotes.
        const QJsonValue json = QJsonValue::fromVariant(v);
        if (json.isArray())
            text.insert(it.key(), QString::fromUtf8(QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact)));
        else if (json.isObject())
            text.insert(it.key(), QString::fromUtf8(QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact)));
        else
            text.insert(it.key(), v.toString());
    }
    return text;
}

void AppDelegate::applicationDidFinishLaunching()
{
    // Answers to notifications come to us.
    connect(&notifications_, &Platform::Notifications::responseReceived, this,
            &AppDelegate::didReceiveNotificationResponse, Qt::UniqueConnection);
    // A first launch asks for nothing before the welcome sheet has been
    // seen; onboarding asks for notifications itself.
    const bool onboardingDone =
        model_.environment().defaults->boolValue(QStringLiteral("onboardingDone")).value_or(false);
    // An onboardingDone setting that was never stored counts as false, so the categories are not
    // registered then.
    if (onboardingDone)
        registerNotificationCategories(notifications_);
    // The update controller exists from launch on.
    updateController();
    model_.start();
    // The main window opens at every launch.
    activateApplication();
    windows_.show();
    warnAboutRefusedSettings();
    // Keep windowVisible current as windows are shown, hidden, minimised or
    // covered.
    qApp->installEventFilter(this);
    // The filter sees only events from now on and the window was shown before it was installed, so
    // the first value is computed directly. A window not exposed yet is picked up by its later
    // Expose event.
    recomputeWindowVisible();
}

void AppDelegate::warnAboutRefusedSettings()
{
    const std::optional<QString> &problem = model_.environment().defaults->problem();
    if (!problem)
        return;
    // The problem already says what Ferrowick does instead.
    auto *box =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Settings Are Not Saved"), *problem, QMessageBox::Ok);
    box->setObjectName(QStringLiteral("refusedSettings"));
    // The box has no parent and frees itself on closing. It is opened with show, not exec, so the
    // launch goes on behind it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->show();
}

void AppDelegate::applicationWillTerminate() { model_.quit(); }

void AppDelegate::openURLs(const QStringList &urls)
{
    // Links are carried out in list order, so of two section links the later selection stands.
    for (const QString &raw : urls) {
        const auto link = parseDeepLink(raw, model_.get<FeatureCatalog>());
        if (!link)
            continue; // ignored without a word
        if (link->palette) {
            activateApplication();
            windows_.show();
            window_.setPaletteShown(true);
        } else {
            window_.setSelection(*link->section);
            activateApplication();
            windows_.show();
        }
    }
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    activateApplication();
    if (!hasVisibleWindows)
        windows_.show();
    return true;
}

void AppDelegate::didReceiveNotificationResponse(const QString &actionIdentifier, const QVariantMap &userInfo)
{
    const QHash<QString, QString> info = textualUserInfo(userInfo);
    if (actionIdentifier == u"quit") {
        const auto it = info.constFind(QStringLiteral("bundleID"));
        // Without a bundleID there is nothing to match, and the answer is dropped.
        if (it == info.cend())
            return;
        Workspace &workspace = model_.workspace();
        // The loop goes on after a match, since several running instances can share one bundleID.
        for (const auto &app : workspace.runningApplications()) {
            if (app.bundleID == *it)
                workspace.terminate(app, false);
        }
        return;
    }
    // Goes through the window state's signal, which the constructor connected to showing the
    // window. Other identifiers do nothing.
    if (actionIdentifier == defaultActionIdentifier || actionIdentifier == u"show")
        emit window_.showMainWindowRequested();
}

void AppDelegate::togglePalette()
{
    // Both have to hold: if the palette is marked as shown while no window is on screen, the
    // command brings the window up with its palette instead of closing it unseen.
    if (window_.paletteShown() && window_.windowVisible()) {
        window_.setPaletteShown(false);
        return;
    }
    activateApplication();
    windows_.show();
    window_.setPaletteShown(true);
}

void AppDelegate::showWelcome()
{
    activateApplication();
    windows_.show();
    window_.setWelcomeShown(true);
}

void AppDelegate::goTo(Section section)
{
    // Selected before the window is shown, so that it can come up on the requested section.
    window_.setSelection(section);
    activateApplication();
    windows_.show();
}

// Raises only windows that are already visible. It cannot reopen a hidden main window, which is
// why callers follow it with windows_.show().
void AppDelegate::activateApplication()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // windowHandle is null until a widget has a native window, so it is tested before
        // canBecomeMain reads its type.
        if (w->isVisible() && w->windowHandle() && canBecomeMain(w->windowHandle()))
            w->raise();
    }
}

bool AppDelegate::anyWindowVisible()
{
    for (QWindow *w : QGuiApplication::topLevelWindows()) {
        // isVisible stays true for a minimised window, so exposure and window state are checked as
        // well.
        if (canBecomeMain(w) && w->isVisible() && w->isExposed() && !(w->windowStates() & Qt::WindowMinimized))
            return true;
    }
    return false;
}

// Watches without consuming: the base class returns false and every event goes on to its receiver.
// As the filter sits on the application it sees events of widgets too, and isWindowType keeps only
// those of a QWindow.
bool AppDelegate::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Expose:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        if (watched->isWindowType() && !visibilityCheckPending_) {
            visibilityCheckPending_ = true;
            // Queued because a filter runs before the window has handled the event, when its state
            // may still be the old one. The pending flag folds a burst of events into one check.
            QMetaObject::invokeMethod(this, &AppDelegate::recomputeWindowVisible, Qt::QueuedConnection);
        }
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::recomputeWindowVisible()
{
    // Cleared before the state is set, so that a window event caused by the change can queue
    // another check.
    visibilityCheckPending_ = false;
    window_.setWindowVisible(anyWindowVisible());
}
