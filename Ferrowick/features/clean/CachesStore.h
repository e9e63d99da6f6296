#pragma once

#include "Core/CacheLocation.h"
#include "Ferrowick/features/clean/CacheMeasurement.h"
#include "Ferrowick/features/clean/CleanEnvironment.h"
#include "Ferrowick/features/clean/CleanSection.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <optional>

// The developer caches tool: what each offered location measured, which are
// being measured, which the user ticked, and the cleaning of them. Nothing
// is ever deleted: every item goes through the Trash door, from inside the
// cache folder it was measured in. GUI thread only.
class CachesStore : public QObject {
    Q_OBJECT
public:
    CachesStore(CleanEnvironment environment, CleanSection &section, QObject *parent = nullptr);

    const QHash<QString, CacheMeasurement> &measurements() const { return measurements_; }
    const QSet<QString> &measuring() const { return measuring_; }
    const QSet<QString> &selectedCaches() const { return selectedCaches_; }
    void setSelectedCaches(const QSet<QString> &ids);
    // The pane's re-measure: forget every measurement and tick.
    void clearMeasurements();

    quint64 totalMeasured() const;
    quint64 totalSelected() const;

    // The name of a running application that owns the location.
    std::optional<QString> runningOwner(const Core::CacheLocation &location) const;
    void measureCaches(bool onlyMissing);
    void cleanSelectedCaches();
    // Cleans the given locations afresh (the palette's clean) and reports
    // the result on the banner; the bytes freed.
    QCoro::Task<quint64> cleanCaches(QStringList ids);

signals:
    void measurementsChanged();
    void measuringChanged();
    void selectedCachesChanged();

private:
    QCoro::Task<> measureQueue(QList<Core::CacheLocation> targets);
    void setMeasurements(const QHash<QString, CacheMeasurement> &m);
    void setMeasuring(const QSet<QString> &ids);

    CleanEnvironment env_;
    CleanSection &section_;
    QHash<QString, CacheMeasurement> measurements_;
    QSet<QString> measuring_;
    QSet<QString> selectedCaches_;
};
