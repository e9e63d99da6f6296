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

void GuardStore::setHistorySamples(const QList<Core::HistorySample> &samples)
{
    if (samples == historySamples_)
        return;
    historySamples_ = samples;
    emit historySamplesChanged();
}

void GuardStore::setAppNames(const QHash<QString, QString> &names)
{
    if (names == appNames_)
        return;
    appNames_ = names;
    emit appNamesChanged();
}

void GuardStore::setLeaking(const QHash<QString, double> &rates)
{
    if (rates == leaking_)
        return;
    leaking_ = rates;
    emit leakingChanged();
}
