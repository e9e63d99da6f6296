#pragma once

#include "Ferrowick/model/PassSource.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct Pass;
struct Snapshot;

// The finished passes as the rest of the application follows them: the
// latest pass, the handlers the modules registered for each new one, and the
// sources they added to it. The sampler delivers each pass here once, on the
// GUI thread; stores take their step in the handlers, views follow
// `snapshotChanged`.
class PassFeed : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
public:
    using Handler = std::function<void(const Pass &)>;

    explicit PassFeed(QObject *parent = nullptr);
    ~PassFeed() override;

    const Pass &latest() const { return *latest_; }
    const Snapshot &snapshot() const;

    // Delivers a finished pass, each step done before the next: kept as the
    // latest, handed to every handler in the order they were registered (so a
    // handler reads what the modules before it stored from the same pass),
    // then `snapshotChanged`.
    void publish(Pass pass);
    // Replaces the latest pass without a step of any handler (tests, tools);
    // notifies on every call, changed or not.
    void setLatest(Pass pass);
    // The same with a snapshot of its own and the readings kept.
    void setSnapshot(const Snapshot &snapshot);
    void onPass(Handler handler) { handlers_.push_back(std::move(handler)); }
    // Calls `show` with the latest snapshot now and after every change, for
    // as long as `receiver` lives: how a feature hands its views the parts
    // of each pass they show, so that only it reads the snapshot.
    void follow(QObject *receiver, std::function<void(const Snapshot &)> show);

    // Sources, in the order they were added until `orderSources` sorts them.
    void addSource(std::unique_ptr<PassSource> source);
    const std::vector<std::unique_ptr<PassSource>> &sources() const { return sources_; }
    // Puts `source` in the place of the source of its name (a made-up
    // machine's readings in a benchmark); false when there is none.
    bool replaceSource(std::unique_ptr<PassSource> source);
    // Puts every source after the sources whose readings it reads, keeping
    // the order they were added where that allows. A reading nobody
    // produces, one produced twice, or a circle: its message, and the order
    // unchanged.
    std::optional<QString> orderSources();

    // Whether the main window is shown: the sampler reads more often then.
    bool shown() const { return shown_; }
    void setShown(bool value);

    // Asks for a pass now, outside the cadence (a refresh the user asked for).
    void requestPass() { emit passRequested(); }

signals:
    void snapshotChanged();
    void shownChanged();
    void passRequested();

private:
    // Held apart, so a file that follows the feed without reading a pass
    // does not build against the pass's type.
    std::unique_ptr<Pass> latest_;
    bool shown_ = true;
    std::vector<Handler> handlers_;
    std::vector<std::unique_ptr<PassSource>> sources_;
};
