#pragma once

#include "Core/Date.h"
#include "Core/HistorySample.h"
#include "Core/RingBuffer.h"
#include "Ferrowick/engine/Strand.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

// The path of `history.json` in the application's data folder, which it
// prepares (created 0700, an existing one of ours made 0700); empty, with a
// warning in the log, when that folder is refused as not the user's alone.
// A store without a path keeps its history in memory only.
QString historyFileURL();

// The last 24 hours of memory history, about one sample every 30 s, kept in
// `history.json` under the application's data folder. The guard engine loads
// it at start, appends its samples, and saves at quit.
//
// An actor: every operation runs on the store's own strand, one at a time;
// the GUI thread awaits the returned futures.
class HistoryStore {
public:
    using Clock = std::function<Core::Date()>;

    static constexpr double retention = 86400;  // seconds kept when loading
    static constexpr qint64 capacity = 2880;    // 24 h at one sample per 30 s
    static constexpr double saveInterval = 300; // an append saves when the last save is older
    // A sample names at most 25 apps; 8 KiB leaves each a key of some 300
    // bytes. A file longer than a full history of such samples is not one
    // this store wrote: it is refused before parsing, so a hostile file
    // costs no more than a few full ones.
    static constexpr qint64 maxSampleBytes = 8 * 1024;
    static constexpr qint64 maxFileBytes = capacity * maxSampleBytes;
    // A sample's members: its time, figures and up to 25 apps. A kept
    // element with more is no sample of ours, so its parse stays small.
    static constexpr qsizetype maxSampleMembers = 64;
    // Fewer shared keys than this are never sorted out.
    static constexpr qsizetype keysFloor = 1024;

    explicit HistoryStore(QString url = historyFileURL(), Clock clock = &Core::Date::now);
    ~HistoryStore();
    HistoryStore(const HistoryStore &) = delete;
    HistoryStore &operator=(const HistoryStore &) = delete;

    // Replaces the history with the file's samples of the last 24 hours; a
    // missing, damaged or foreign file leaves it unchanged.
    QFuture<void> load();
    // The history key of an app group's key, shared with earlier results.
    QFuture<QString> key(const QString &groupKey);
    // Stores the sample under history keys and saves when the last save is
    // more than 300 s old (at once, the first time).
    QFuture<void> append(const Core::HistorySample &sample);
    // Writes the file now.
    QFuture<void> save();
    // Every sample at or after `since`, oldest first.
    QFuture<QList<Core::HistorySample>> samples(Core::Date since);
    // (seconds since 1970, bytes) of `historyKey` in every sample at or after
    // `since` that records it, oldest first.
    QFuture<QList<QPair<double, double>>> series(const QString &historyKey, Core::Date since);

    const QString &url() const { return url_; }

private:
    // Strand-side bodies of the operations above.
    QString keyOnStrand(const QString &groupKey);
    void forgetUnusedKeys();
    Core::HistorySample rekeyed(const Core::HistorySample &sample);
    void saveOnStrand();
    QList<Core::HistorySample> samplesOnStrand(Core::Date since) const;

    Core::RingBuffer<Core::HistorySample> buffer_{capacity};
    // The key strings the samples share. Those of samples pushed out are let
    // go each time the table has doubled, so it follows what is kept.
    QHash<QString, QString> keys_;
    qsizetype keysKept_ = keysFloor;
    Core::Date lastSave_;
    QString url_;
    Clock clock_;
    Strand strand_{QStringLiteral("history-store")}; // last: stops before the state it touches goes
};
