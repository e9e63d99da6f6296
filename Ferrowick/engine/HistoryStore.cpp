/*
 * Keeps a bounded run of memory samples and mirrors it to a JSON file. The public calls hand their
 * work to strand_ and return a future; the buffer, the key table and the time of the last save are
 * used there. Samples pass through rekeyed() on their way in, from the file or from append(), so
 * lookups by key() find both. load() replaces the buffer, so it belongs before the first append().
 */
#include "Ferrowick/engine/HistoryStore.h"

#include "Platform/DesktopApps.h"
#include "Platform/Paths.h"
#include "Platform/PrivateFiles.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QMutex>
#include <QMutexLocker>

namespace {

// Far enough back that the first append finds the save interval over and writes the file.
constexpr Core::Date distantPast = Core::Date::fromReference(-63114076800.0);

// The identifier of the installed application whose root is `path`: on this
// platform an application root stands for a bundle, and the desktop entry's
// id for its identifier.
std::optional<QString> bundleIdentifier(const QString &path)
{
    for (const auto &entry : Platform::DesktopApps::Index::installed().entries()) {
        if (entry.root == path && !entry.id.isEmpty())
            return entry.id;
    }
    return std::nullopt;
}

} // namespace

QString historyKey(const QString &groupKey)
{
    // Other keys are returned unchanged, without taking the lock.
    if (!groupKey.endsWith(QLatin1String(".app")))
        return groupKey;
    static QMutex mutex;
    static QHash<QString, QString> cache;
    // Held across the read so that each bundle is read once per process.
    QMutexLocker lock(&mutex);
    const auto it = cache.constFind(groupKey);
    if (it != cache.cend())
        return *it;
    // A path without an entry is cached as itself, so an application installed later keeps its
    // path as key until the process ends.
    const QString result = bundleIdentifier(groupKey).value_or(groupKey);
    cache.insert(groupKey, result);
    return result;
}

QString historyFileURL()
{
    const QString folder = Platform::Paths::fromEnvironment().appSupport();
    Platform::PrivateFiles::makeFolder(folder);
    return folder + QStringLiteral("/history.json");
}

HistoryStore::HistoryStore(QString url, Clock clock)
    : lastSave_(distantPast), url_(std::move(url)), clock_(std::move(clock))
{
}

HistoryStore::~HistoryStore()
{
    // Queued work holds a bare pointer to this store, so it has to finish before the members go.
    strand_.waitForDone();
}

QFuture<void> HistoryStore::load()
{
    return strand_.run([this] {
        const auto bytes = Platform::PrivateFiles::readRegularFile(url_, maxFileBytes);
        if (!bytes)
            return;
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(*bytes, &error);
        // A missing, unreadable or malformed file leaves the buffer as it was.
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return;
        // Only what this store can hold is decoded.
        const auto decoded = Core::RingBuffer<Core::HistorySample>::newestFromJson(document.object(), capacity,
                                                                                  &Core::HistorySample::fromJson);
        if (!decoded)
            return;
        const Core::Date cutoff = clock_().addingTimeInterval(-retention);
        buffer_ = Core::RingBuffer<Core::HistorySample>(capacity);
        for (const Core::HistorySample &sample : *decoded) {
            if (sample.t > cutoff)
                buffer_.append(rekeyed(sample));
        }
    });
}

QFuture<QString> HistoryStore::key(const QString &groupKey)
{
    return strand_.run([this, groupKey] { return keyOnStrand(groupKey); });
}

QFuture<void> HistoryStore::append(const Core::HistorySample &sample)
{
    return strand_.run([this, sample] {
        buffer_.append(rekeyed(sample));
        // Samples that arrive within the interval stay in memory until a later append or save()
        // writes them.
        if (clock_().timeIntervalSince(lastSave_) > saveInterval)
            saveOnStrand();
    });
}

QFuture<void> HistoryStore::save()
{
    return strand_.run([this] { saveOnStrand(); });
}

QFuture<QList<Core::HistorySample>> HistoryStore::samples(Core::Date since)
{
    return strand_.run([this, since] { return samplesOnStrand(since); });
}

QFuture<QList<QPair<double, double>>> HistoryStore::series(const QString &key, Core::Date since)
{
    return strand_.run([this, key, since] {
        QList<QPair<double, double>> points;
        for (const Core::HistorySample &sample : samplesOnStrand(since)) {
            // A sample without this key adds no point, so the series has a gap there and not a
            // zero.
            const auto it = sample.apps.constFind(key);
            if (it != sample.apps.cend())
                points.append({sample.t.secondsSince1970, double(*it)});
        }
        return points;
    });
}

QString HistoryStore::keyOnStrand(const QString &groupKey)
{
    const QString k = historyKey(groupKey);
    const auto it = keys_.constFind(k);
    if (it != keys_.cend())
        return *it;
    // The key maps to itself so that equal keys share one string's storage across many samples.
    keys_.insert(k, k);
    return k;
}

Core::HistorySample HistoryStore::rekeyed(const Core::HistorySample &sample)
{
    Core::HistorySample result = sample;
    result.apps.clear();
    for (auto it = sample.apps.cbegin(); it != sample.apps.cend(); ++it) {
        // A new key starts at 0, and two old keys that resolve to the same one are added: 300 and
        // 200 bytes become 500.
        quint64 &bytes = result.apps[keyOnStrand(it.key())];
        // Saturates: two huge figures from a damaged file must not wrap to a small one.
        bytes = it.value() > UINT64_MAX - bytes ? UINT64_MAX : bytes + it.value();
    }
    return result;
}

void HistoryStore::saveOnStrand()
{
    // Set before the write, so a failed one is tried again only after the interval, or by save().
    lastSave_ = clock_();
    const QByteArray data = QJsonDocument(buffer_.toJson()).toJson(QJsonDocument::Compact);
    if (data.isEmpty())
        return;
    Platform::PrivateFiles::writeAtomically(url_, data);
}

QList<Core::HistorySample> HistoryStore::samplesOnStrand(Core::Date since) const
{
    QList<Core::HistorySample> result;
    for (const Core::HistorySample &sample : buffer_.elements()) {
        if (sample.t >= since)
            result.append(sample);
    }
    return result;
}
