/*
 * Keeps the latest pass in one place and announces each replacement. A published pass goes through
 * the handlers before the signal, while the two setters only signal. The sources sit in a list
 * beside it, which is sorted by matching the names of the readings they produce and read.
 */
#include "Ferrowick/model/PassFeed.h"

#include "Core/ModuleOrder.h"
#include "Ferrowick/model/Pass.h"

#include <QHash>

PassFeed::PassFeed(QObject *parent) : QObject(parent), latest_(std::make_unique<Pass>())
{
    // Readers can ask for a snapshot before any pass arrives, so the feed starts with an empty
    // one.
    latest_->snapshot = Snapshot::empty(Core::Date::now());
}

// Defined here because destroying the held pass needs its complete type, which the header only
// declares.
PassFeed::~PassFeed() = default;

const Snapshot &PassFeed::snapshot() const { return latest_->snapshot; }

void PassFeed::publish(Pass pass)
{
    *latest_ = std::move(pass);
    // A handler must not register another one from here: growing the vector would invalidate this
    // loop.
    for (const Handler &handler : handlers_)
        handler(*latest_);
    emit snapshotChanged();
}

void PassFeed::setLatest(Pass pass)
{
    *latest_ = std::move(pass);
    emit snapshotChanged();
}

void PassFeed::setSnapshot(const Snapshot &snapshot)
{
    latest_->snapshot = snapshot;
    // The default flags are all true, so every part counts as changed against the snapshot before.
    latest_->changed = {};
    emit snapshotChanged();
}

void PassFeed::follow(QObject *receiver, std::function<void(const Snapshot &)> show)
{
    show(snapshot());
    connect(this, &PassFeed::snapshotChanged, receiver, [this, show = std::move(show)] { show(snapshot()); });
}

void PassFeed::addSource(std::unique_ptr<PassSource> source) { sources_.push_back(std::move(source)); }

bool PassFeed::replaceSource(std::unique_ptr<PassSource> source)
{
    for (auto &held : sources_) {
        // The new source takes over the old one's slot, so an order already worked out stays as it
        // is.
        if (held->name() == source->name()) {
            held = std::move(source);
            return true;
        }
    }
    return false;
}

std::optional<QString> PassFeed::orderSources()
{
    // Each reading's producer, then the sources as modules that read their
    // producers: the order of modules is the order of sources.
    QHash<QString, QString> producer;
    // All producers are collected before any read is looked up, so a source may read from one
    // added after it.
    for (const auto &source : sources_) {
        for (const PartType &reading : source->produces()) {
            if (producer.contains(reading.name))
                return QStringLiteral(
                           "The reading \u201c%1\u201d is produced by both \u201c%2\u201d and \u201c%3\u201d.")
                    .arg(reading.name, producer.value(reading.name), source->name());
            producer.insert(reading.name, source->name());
        }
    }
    QList<Core::ModuleNode> nodes;
    for (const auto &source : sources_) {
        QStringList reads;
        for (const PartType &reading : source->reads()) {
            const auto it = producer.constFind(reading.name);
            if (it == producer.cend())
                return QStringLiteral("The source \u201c%1\u201d reads \u201c%2\u201d, which no source produces.")
                    .arg(source->name(), reading.name);
            reads << *it;
        }
        nodes << Core::ModuleNode{source->name(), reads};
    }
    const auto order = Core::moduleOrder(nodes);
    if (const auto *error = std::get_if<Core::ModuleOrderError>(&order))
        return error->message;
    std::vector<std::unique_ptr<PassSource>> ordered;
    // The order lists positions in `sources_`: if the first of two sources reads from the second,
    // it is 1, 0. Pointers move only now, after every error return, so a failure leaves the list
    // intact.
    for (qsizetype at : std::get<QList<qsizetype>>(order))
        ordered.push_back(std::move(sources_[size_t(at)]));
    sources_ = std::move(ordered);
    return std::nullopt;
}

void PassFeed::setShown(bool value)
{
    if (value == shown_)
        return;
    shown_ = value;
    emit shownChanged();
}
