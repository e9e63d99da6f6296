/*
 * Creates the history record, publishes it under its own type and as MemoryHistory, and feeds it
 * the memory and groups of each pass. build must run before start, which loads the file through
 * the record made there and ties a bounded save to the application's quit.
 */
#include "Ferrowick/features/history/HistoryModule.h"

#include "Ferrowick/features/history/HistoryRecord.h"
#include "Ferrowick/features/history/HistoryStore.h"
#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/Pass.h"
#include "Ferrowick/model/PassFeed.h"

#include <QCoreApplication>

QList<PartType> HistoryModule::provides() const { return partTypes<HistoryRecord, MemoryHistory>(); }

void HistoryModule::build(AppModel &model)
{
    HistoryRecord::Clock clock = model.environment().clock;
    if (!clock)
        clock = &Core::Date::now;
    // The model is the parent and so owns the record; record_ only borrows it.
    record_ = new HistoryRecord(historyFileURL(), clock, &model);
    model.provide(*record_);
    model.provide<MemoryHistory>(*record_);
    model.passes().onPass(
        [record = record_](const Pass &pass) { record->step(pass.snapshot.memory, pass.snapshot.groups); });
}

void HistoryModule::start()
{
    record_->load();
    // The history is written by the store's own thread; the quit waits at
    // most a second for it.
    if (auto *app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, record_, [record = record_] { record->save(1000); });
}
