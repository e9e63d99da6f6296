/*
 * Keeps the preferences in memory, writes two of them through to the user defaults and asks others
 * to act on them by signal. Those two setters store first and apply after, since the apply methods
 * read the members. The login choice goes the other way: it is requested from the login item and
 * then read back.
 */
#include "Ferrowick/model/AppSettings.h"

#include "Platform/desktop/Appearance.h"
#include "Platform/desktop/LoginItem.h"
#include "Platform/files/Paths.h"
#include "Platform/session/UserDefaults.h"

#include <QCoreApplication>

AppSettings::AppSettings(Platform::UserDefaults &defaults, Platform::LoginItem *loginItem, QObject *parent)
    : QObject(parent), defaults_(defaults), loginItem_(loginItem)
{
    // Without an item from the caller it makes its own; loginItem_ points at either, and only the
    // owned one is deleted with the settings.
    if (!loginItem_) {
        const Platform::Paths paths = Platform::Paths::fromEnvironment();
        ownedLoginItem_ = std::make_unique<Platform::LoginItem>(
            paths.configHome, Platform::LoginItem::installedProgram(QStringList{paths.dataHome} + paths.dataDirs,
                                                                    QCoreApplication::applicationFilePath()));
        loginItem_ = ownedLoginItem_.get();
    }
    launchAtLogin_ = loginItem_->isEnabled();
    showDockIcon_ = defaults_.boolValue(QStringLiteral("showDockIcon")).value_or(true);
    appearance_ = defaults_.stringValue(QStringLiteral("appearance")).value_or(QStringLiteral("dark"));
}

AppSettings::~AppSettings() = default;

void AppSettings::setShowDockIcon(bool value)
{
    const bool changed = value != showDockIcon_;
    showDockIcon_ = value;
    defaults_.set(QStringLiteral("showDockIcon"), value);
    applyDockIconPolicy();
    if (changed)
        emit showDockIconChanged();
}

void AppSettings::setAppearance(const QString &value)
{
    const bool changed = value != appearance_;
    appearance_ = value;
    defaults_.set(QStringLiteral("appearance"), value);
    applyAppearance();
    if (changed)
        emit appearanceChanged();
}

void AppSettings::setLaunchAtLogin(bool enabled)
{
    const auto error = loginItem_->setEnabled(enabled);
    if (error != loginError_) {
        loginError_ = error;
        emit loginErrorChanged();
    }
    // Asks the entry rather than trusting the request: if enabling fails and the entry is still
    // off, launchAtLogin_ stays false.
    const bool now = loginItem_->isEnabled();
    if (now != launchAtLogin_) {
        launchAtLogin_ = now;
    }
    // The toggle must snap back even when the state did not change.
    emit launchAtLoginChanged();
}

void AppSettings::applyAppearance()
{
    // Light and dark are taken literally; any other value follows the system, and counts as light
    // when the system states no preference.
    bool dark = true;
    if (appearance_ == u"light")
        dark = false;
    else if (appearance_ != u"dark")
        dark = Platform::Appearance::systemPrefersDark().value_or(false);
    emit appearanceRequested(dark);
}

void AppSettings::applyDockIconPolicy() { emit dockIconPolicyRequested(showDockIcon_); }
