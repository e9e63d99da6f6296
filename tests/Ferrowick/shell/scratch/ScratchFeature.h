#pragma once

#include "Ferrowick/model/AppModel.h"
#include "Ferrowick/model/FeatureModule.h"
#include "Ferrowick/model/ServerRows.h"
#include "Ferrowick/shell/Composition.h"

#include <QLabel>
#include <QObject>

// A feature that exists only in the tests: a store that counts the passes
// and the server rows it read in each, a page with its sidebar entry, and a
// palette command. It is its own folder and one line in a module list.
class ScratchStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    int passes = 0;
    qsizetype rowsSeen = -1; // the server rows of the last pass
    bool started = false;
};

class ScratchModule final : public FeatureModule {
public:
    explicit ScratchModule(QStringList reads = {QStringLiteral("localhost")}) : reads_(std::move(reads)) {}
    QString name() const override { return QStringLiteral("scratch"); }
    QStringList reads() const override { return reads_; }
    void build(AppModel &model) override
    {
        store_ = new ScratchStore(&model);
        model.provide(*store_);
        const ServerRows &servers = model.get<ServerRows>();
        model.onPass([store = store_, &servers](const Snapshot &snapshot, const std::optional<Core::VitalsSample> &) {
            ++store->passes;
            store->rowsSeen = servers.rowsOf(snapshot).size();
        });
    }
    void start() override { store_->started = true; }

private:
    QStringList reads_;
    ScratchStore *store_ = nullptr;
};

inline constexpr Section scratchSection{"scratch"};

inline FeatureUi scratchFeatureUi()
{
    FeatureUi ui;
    ui.pages = {{scratchSection, QStringLiteral("Scratch"), QStringLiteral("sparkles"), QStringLiteral("Only in tests"),
                 QStringLiteral("Tests"), 950, QColor(10, 200, 30), [](AppModel &m) -> QWidget * {
                     auto *page = new QLabel(QString::number(m.get<ScratchStore>().passes));
                     page->setObjectName(QStringLiteral("scratchPage"));
                     return page;
                 }}};
    ui.palette = {{950, [](AppModel &) {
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
