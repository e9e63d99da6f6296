#include "Ferrowick/features/history/HistoryStore.h"

#include "Core/JsonValue.h"
#include "Ferrowick/model/HistoryKey.h"
#include "Platform/files/Paths.h"
#include "Platform/files/PrivateFiles.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QVarLengthArray>

#include <algorithm>

namespace {

constexpr Core::Date distantPast = Core::Date::fromReference(-63114076800.0);

// The history file is read in one pass over its text that builds nothing but
// the places of the newest elements; only those are parsed. Building the
// whole document first would cost what the file holds (hundreds of thousands
// of tiny samples in a file of the allowed size), not what is kept.
class Outline {
public:
    explicit Outline(QByteArrayView text) : text_(text) {}

    // Finds "capacity" and the newest `limit` elements of "elements"; false
    // when the text is no JSON object of that shape.
    bool read(qsizetype limit);

    QByteArrayView capacity() const { return capacity_; }
    // The newest elements, oldest first; an empty view for one too large to
    // be a sample.
    QList<QByteArrayView> newest() const;

private:
    static constexpr qsizetype maxDepth = 16;

    void skipSpace();
    bool at(char c);
    bool skipString();
    bool skipScalar();
    bool member(qsizetype &members);
    bool skipValue(qsizetype &members);
    bool readElements(qsizetype limit);

    QByteArrayView text_;
    qsizetype pos_ = 0;
    QByteArrayView capacity_;
    QList<QByteArrayView> ring_; // the newest elements, by their count modulo the limit
    qsizetype count_ = 0;
};

void Outline::skipSpace()
{
    while (pos_ < text_.size() &&
           (text_[pos_] == ' ' || text_[pos_] == '\n' || text_[pos_] == '\r' || text_[pos_] == '\t'))
        ++pos_;
}

// Skips white space and then `c`, when it is next.
bool Outline::at(char c)
{
    skipSpace();
    if (pos_ >= text_.size() || text_[pos_] != c)
        return false;
    ++pos_;
    return true;
}

bool Outline::skipString()
{
    if (!at('"'))
        return false;
    while (pos_ < text_.size()) {
        const char c = text_[pos_++];
        if (c == '"')
            return true;
        if (c == '\\')
            ++pos_;
        else if (static_cast<unsigned char>(c) < 0x20)
            return false;
    }
    return false;
}

// Numbers and the three literals; the kept elements are checked in full
// when they are parsed.
bool Outline::skipScalar()
{
    const qsizetype start = pos_;
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-' || c == '+' || c == '.' || c == 'E'))
            break;
        ++pos_;
    }
    return pos_ > start;
}

bool Outline::member(qsizetype &members)
{
    ++members;
    return skipString() && at(':');
}

// Skips one value without recursion (a deep nest must not exhaust the
// stack), counting the members of the objects in it.
bool Outline::skipValue(qsizetype &members)
{
    QVarLengthArray<char, maxDepth> closers;
    for (;;) {
        skipSpace();
        if (pos_ >= text_.size())
            return false;
        const char c = text_[pos_];
        if (c == '{' || c == '[') {
            if (closers.size() == maxDepth)
                return false;
            ++pos_;
            const char closer = c == '{' ? '}' : ']';
            if (!at(closer)) {
                closers.append(closer);
                if (closer == '}' && !member(members))
                    return false;
                continue;
            }
        } else if (c == '"' ? !skipString() : !skipScalar()) {
            return false;
        }
        // After a value: close what ends here, then on to the next value.
        for (;;) {
            if (closers.isEmpty())
                return true;
            if (at(closers.back())) {
                closers.removeLast();
                continue;
            }
            if (!at(','))
                return false;
            if (closers.back() == '}' && !member(members))
                return false;
            break;
        }
    }
}

bool Outline::readElements(qsizetype limit)
{
    ring_ = QList<QByteArrayView>(limit);
    count_ = 0;
    if (!at('['))
        return false;
    if (at(']'))
        return true;
    do {
        skipSpace();
        const qsizetype start = pos_;
        qsizetype members = 0;
        if (!skipValue(members))
            return false;
        const QByteArrayView element = text_.sliced(start, pos_ - start);
        const bool sample = element.size() <= HistoryStore::maxSampleBytes && members <= HistoryStore::maxSampleMembers;
        if (limit > 0)
            ring_[count_ % limit] = sample ? element : QByteArrayView();
        ++count_;
    } while (at(','));
    return at(']');
}

bool Outline::read(qsizetype limit)
{
    bool sawElements = false;
    if (!at('{'))
        return false;
    if (!at('}')) {
        do {
            skipSpace();
            const qsizetype keyStart = pos_;
            if (!skipString())
                return false;
            const QByteArrayView key = text_.sliced(keyStart, pos_ - keyStart);
            if (!at(':'))
                return false;
            if (key == QByteArrayView("\"elements\"")) {
                if (!readElements(limit))
                    return false;
                sawElements = true;
                continue;
            }
            skipSpace();
            const qsizetype start = pos_;
            qsizetype members = 0;
            if (!skipValue(members))
                return false;
            if (key == QByteArrayView("\"capacity\""))
                capacity_ = text_.sliced(start, pos_ - start);
        } while (at(','));
        if (!at('}'))
            return false;
    }
    skipSpace();
    return sawElements && !capacity_.isEmpty() && pos_ == text_.size();
}

QList<QByteArrayView> Outline::newest() const
{
    const qsizetype limit = ring_.size();
    const qsizetype kept = std::min(limit, count_);
    QList<QByteArrayView> out;
    out.reserve(kept);
    for (qsizetype i = count_ - kept; i < count_; ++i)
        out.append(ring_[i % limit]);
    return out;
}

// The newest samples of a history file, at most `limit` of them and no more
// than its stored capacity, oldest first; nothing when the text is no
// history or a kept element is no sample.
std::optional<QList<Core::HistorySample>> newestSamples(QByteArrayView text, qsizetype limit)
{
    Outline outline(text);
    if (!outline.read(limit))
        return std::nullopt;
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + outline.capacity().toByteArray() + ']');
    const auto stored =
        Core::Json::integer(wrapped.array().at(0), 1, Core::RingBuffer<Core::HistorySample>::maxStoredCapacity);
    if (!stored)
        return std::nullopt;
    QList<QByteArrayView> elements = outline.newest();
    elements = elements.sliced(elements.size() - std::min(*stored, qint64(elements.size())));
    QList<Core::HistorySample> samples;
    samples.reserve(elements.size());
    for (const QByteArrayView element : std::as_const(elements)) {
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(element.toByteArray(), &error);
        if (element.isEmpty() || error.error != QJsonParseError::NoError)
            return std::nullopt;
        auto sample = Core::HistorySample::fromJson(document.object());
        if (!sample)
            return std::nullopt;
        samples.append(std::move(*sample));
    }
    return samples;
}

} // namespace

QString historyFileURL()
{
    const QString folder = Platform::Paths::fromEnvironment().appSupport();
    if (const auto problem = Platform::PrivateFiles::preparePrivateFolder(folder)) {
        qWarning().noquote() << *problem << "The memory history is neither read nor saved there.";
        return QString();
    }
    return folder + QStringLiteral("/history.json");
}

HistoryStore::HistoryStore(QString url, Clock clock)
    : lastSave_(distantPast), url_(std::move(url)), clock_(std::move(clock))
{
}

HistoryStore::~HistoryStore() { strand_.waitForDone(); }

QFuture<void> HistoryStore::load()
{
    return strand_.run([this] {
        if (url_.isEmpty())
            return;
        const auto bytes = Platform::PrivateFiles::readRegularFile(url_, maxFileBytes);
        if (!bytes)
            return;
        // Only what this store can hold is decoded.
        const auto decoded = newestSamples(*bytes, capacity);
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
        if (keys_.size() > 2 * keysKept_)
            forgetUnusedKeys();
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
    keys_.insert(k, k);
    return k;
}

void HistoryStore::forgetUnusedKeys()
{
    QHash<QString, QString> used;
    for (const Core::HistorySample &sample : buffer_.elements())
        for (auto it = sample.apps.cbegin(); it != sample.apps.cend(); ++it)
            used.insert(it.key(), it.key());
    keys_ = std::move(used);
    keysKept_ = std::max(keys_.size(), keysFloor);
}

Core::HistorySample HistoryStore::rekeyed(const Core::HistorySample &sample)
{
    Core::HistorySample result = sample;
    result.apps.clear();
    for (auto it = sample.apps.cbegin(); it != sample.apps.cend(); ++it) {
        quint64 &bytes = result.apps[keyOnStrand(it.key())];
        // Saturates: two huge figures from a damaged file must not wrap to a small one.
        bytes = it.value() > UINT64_MAX - bytes ? UINT64_MAX : bytes + it.value();
    }
    return result;
}

void HistoryStore::saveOnStrand()
{
    lastSave_ = clock_();
    if (url_.isEmpty())
        return; // no data folder of ours to keep it in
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
