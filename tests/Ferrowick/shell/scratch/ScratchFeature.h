#pragma once

#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/FeatureModule.h"
#include "Ferrowick/model/PassFeed.h"
#include "Ferrowick/model/PassSource.h"
#include "Ferrowick/model/ServerRows.h"
#include "Ferrowick/shell/Composition.h"

#include <QLabel>
#include <QObject>

// A feature that exists only in the tests: a reading of its own in every
// pass, a store that keeps it and counts the passes and the server rows it
// read in each, a page with its sidebar entry that shows the reading, and a
// palette command. It is its own folder and one line in a module list.

// What the feature reads, off the GUI thread: the pass it was read in and
// how many processes that pass saw.
struct ScratchReading {
    qint64 tick = 0;
    qsizetype processes = 0;
    friend bool operator==(const ScratchReading &, const ScratchReading &) = default;
};

class ScratchSource final : public PassSource {
public:
    QString name() const override { return QStringLiteral("scratch"); }
    QList<PartType> produces() const override { return partTypes<ScratchReading>(); }
    void read(PassWork &work) override;
};

class ScratchStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    int passes = 0;
    qsizetype rowsSeen = -1; // the server rows of the last pass
    bool started = false;
    ScratchReading reading;

    void take(const ScratchReading &next)
    {
        reading = next;
        emit readingChanged();
    }

signals:
    void readingChanged();
};

class ScratchModule final : public FeatureModule {
public:
    QString name() const override { return QStringLiteral("scratch"); }
    QList<PartType> needs() const override { return partTypes<ServerRows>(); }
    QList<PartType> provides() const override { return partTypes<ScratchStore>(); }
    void build(AppModel &model) override;
    void start() override { store_->started = true; }

private:
    ScratchStore *store_ = nullptr;
};

inline constexpr Section scratchSection{"scratch"};

// The page: what the last reading said.
inline QString scratchText(const ScratchReading &reading)
{
    return QStringLiteral("Pass %1 saw %2 processes").arg(reading.tick).arg(reading.processes);
}

inline FeatureUi scratchFeatureUi()
{
    FeatureUi ui;
    ui.pages = {{scratchSection, QStringLiteral("Scratch"), QStringLiteral("sparkles"), QStringLiteral("Only in tests"),
                 QStringLiteral("Tests"), 950, QColor(10, 200, 30), [](AppModel &m, WindowState &) -> QWidget * {
                     ScratchStore &store = m.get<ScratchStore>();
                     auto *page = new QLabel(scratchText(store.reading));
                     page->setObjectName(QStringLiteral("scratchPage"));
                     QObject::connect(&store, &ScratchStore::readingChanged, page,
                                      [page, &store] { page->setText(scratchText(store.reading)); });
                     return page;
                 }}};
    ui.palette = {{950, [](AppModel &, WindowState &) {
                       return QList<PaletteCommand>{{QStringLiteral("scratch.poke"),
                                                     QStringLiteral("Poke Scratch"),
                                                     {},
                                                     QStringLiteral("sparkles"),
                                                     QStringLiteral("Scratch"),
                                                     false,
                                                     [] {}}};
                   }}};
    return ui;
}

inline Feature scratchFeature() { return {Feature::make<ScratchModule>, scratchFeatureUi}; }
