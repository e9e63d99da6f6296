#pragma once

#include "Core/Text.h"
#include "Ferrowick/services/Trash.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

// A Trash that answers what the test chose for each path: refused by the
// policy, failed with a reason, or moved (a path outside the root it is
// moved from is refused, as the Trash does). A moved item really leaves its
// place, renamed into `holding` (a folder of the test's own home), so what
// the store later finds on disk agrees with the answer; nothing is deleted.
// Every call is recorded. Called from the store's background work, so it
// guards its state with a lock.
class FakeTrash {
public:
    struct Call {
        QStringList paths;
        bool strict = false;
        QString root; // the path of the folder the paths were to stay inside
        friend bool operator==(const Call &, const Call &) = default;
    };

    explicit FakeTrash(QString holding) : state_(std::make_shared<State>()) { state_->holding = std::move(holding); }

    void refuse(const QString &path) { set(path, Trash::refusedLine(path)); }
    // A move the system turned down: the line names the item and the reason.
    void fail(const QString &path, const QString &reason)
    {
        set(path, Core::Text::lastPathComponent(path) + QStringLiteral(": ") + reason);
    }

    QList<Call> calls() const
    {
        std::lock_guard lock(state_->mutex);
        return state_->calls;
    }

    // The mover a store's environment takes.
    std::function<Trash::Result(const Trash::Root &, const QStringList &, const QHash<QString, quint64> &, bool,
                                const Trash::Identities &)>
    mover() const
    {
        return [state = state_](const Trash::Root &root, const QStringList &paths, const QHash<QString, quint64> &sizes,
                                bool strict, const Trash::Identities &) {
            std::lock_guard lock(state->mutex);
            state->calls << Call{paths, strict, root.path};
            Trash::Result r;
            for (const QString &path : paths) {
                if (!path.startsWith(root.path + QStringLiteral("/"))) {
                    r.failures << Trash::outsideLine(path);
                    continue;
                }
                if (const auto it = state->failures.constFind(path); it != state->failures.cend()) {
                    r.failures << *it;
                    continue;
                }
                QDir().mkpath(state->holding);
                if (!QFile::rename(path, state->holding + QStringLiteral("/%1").arg(++state->held))) {
                    r.failures << Core::Text::lastPathComponent(path) + QStringLiteral(": not there");
                    continue;
                }
                ++r.moved;
                r.freed += sizes.value(path, 0);
            }
            return r;
        };
    }

private:
    struct State {
        std::mutex mutex;
        QString holding;
        int held = 0;
        QHash<QString, QString> failures;
        QList<Call> calls;
    };
    void set(const QString &path, const QString &line)
    {
        std::lock_guard lock(state_->mutex);
        state_->failures.insert(path, line);
    }

    std::shared_ptr<State> state_;
};
