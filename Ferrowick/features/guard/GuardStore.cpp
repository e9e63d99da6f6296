#include "Ferrowick/features/guard/GuardStore.h"

#include "Ferrowick/model/Snapshot.h"
#include "Platform/UserDefaults.h"

GuardStore::GuardStore(QObject *parent) : QObject(parent)
{
    auto &defaults = Platform::UserDefaults::standard();
    meetingActive_ = defaults.boolValue(QStringLiteral("meetingActive")).value_or(false);
    meetingApps_ = defaults.stringListValue(QStringLiteral("meetingApps")).value_or(QStringList{});
}

void GuardStore::start()
{
    started_ = true;
}

void GuardStore::tick(const Snapshot &)
{
    ++ticks_;
}
