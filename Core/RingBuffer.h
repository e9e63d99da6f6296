#pragma once

#include "Core/JsonValue.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QtGlobal>
#include <algorithm>
#include <concepts>
#include <optional>
#include <utility>

namespace Core {

// A fixed-capacity history: once full, every new element pushes out the
// oldest. A plain value; copying copies the contents.
//
// JSON form: {"capacity": n, "elements": [oldest, ..., newest]}. Slot order
// is not stored, so a decoded buffer starts with its oldest element in slot 0.
template <typename T>
class RingBuffer {
public:
    // A stored capacity outside [1, maxStoredCapacity] marks a corrupt file:
    // decoding refuses it rather than allocating whatever the file asks for.
    static constexpr qint64 maxStoredCapacity = 1'000'000;

    // Callers pass fixed positive constants; anything below 1 is a bug.
    explicit RingBuffer(qint64 capacity) : m_capacity(capacity)
    {
        if (capacity < 1)
            qFatal("RingBuffer needs a capacity of at least 1, got %lld", static_cast<long long>(capacity));
        m_storage.resize(capacity);
    }

    void append(T element)
    {
        const qint64 slot = (m_head + m_count) % m_capacity;
        m_storage[slot] = std::move(element);
        if (m_count == m_capacity)
            m_head = (m_head + 1) % m_capacity;
        else
            ++m_count;
    }

    template <typename Range>
    void appendContentsOf(const Range &elements)
    {
        for (const auto &element : elements)
            append(element);
    }

    void removeAll()
    {
        for (auto &slot : m_storage)
            slot.reset();
        m_head = 0;
        m_count = 0;
    }

    QList<T> elements() const
    {
        QList<T> result;
        result.reserve(m_count);
        for (qint64 i = 0; i < m_count; ++i)
            result.append(*m_storage[(m_head + i) % m_capacity]);
        return result;
    }

    std::optional<T> first() const { return isEmpty() ? std::nullopt : m_storage[m_head]; }
    std::optional<T> last() const { return isEmpty() ? std::nullopt : m_storage[(m_head + m_count - 1) % m_capacity]; }

    bool isEmpty() const { return m_count == 0; }
    qint64 count() const { return m_count; }
    qint64 capacity() const { return m_capacity; }

    // `encode` turns one element into its JSON value.
    template <typename Encode>
    QJsonObject toJson(Encode encode) const
    {
        QJsonArray array;
        for (const T &element : elements())
            array.append(QJsonValue(encode(element)));
        return QJsonObject{{QStringLiteral("capacity"), m_capacity}, {QStringLiteral("elements"), array}};
    }

    QJsonObject toJson() const requires requires(const T &t) { QJsonValue(t.toJson()); }
    {
        return toJson([](const T &t) { return t.toJson(); });
    }

    // `decode` turns one JSON value into an element, or nothing when it is
    // malformed. A missing key, a value of the wrong kind, a bad kept element
    // or a capacity out of bounds gives nothing. Only the newest `capacity`
    // elements of a longer list are decoded and kept: the cost of a file
    // follows what it keeps, not what it holds.
    template <typename Decode>
    static std::optional<RingBuffer> fromJson(const QJsonValue &json, Decode decode)
    {
        const auto stored = storedCapacity(json);
        if (!stored)
            return std::nullopt;
        auto kept = newestFromJson(json, *stored, decode);
        if (!kept)
            return std::nullopt;
        RingBuffer buffer(*stored);
        for (T &element : *kept)
            buffer.append(std::move(element));
        return buffer;
    }

    static std::optional<RingBuffer> fromJson(const QJsonValue &json) requires requires(const QJsonValue &v)
    {
        {
            T::fromJson(v)
            } -> std::convertible_to<std::optional<T>>;
    }
    {
        return fromJson(json, [](const QJsonValue &v) { return T::fromJson(v); });
    }

    // For a reader that keeps fewer than the stored capacity: the elements
    // that decoding would keep, newest `limit` of them at most, oldest first.
    // Fails where `fromJson` fails on what it decodes.
    template <typename Decode>
    static std::optional<QList<T>> newestFromJson(const QJsonValue &json, qint64 limit, Decode decode)
    {
        const auto stored = storedCapacity(json);
        if (!stored || limit < 0)
            return std::nullopt;
        const QJsonArray array = json.toObject().value(QLatin1String("elements")).toArray();
        const qsizetype keep = qsizetype(std::min({*stored, limit, qint64(array.size())}));
        QList<T> kept;
        kept.reserve(keep);
        for (qsizetype i = array.size() - keep; i < array.size(); ++i) {
            std::optional<T> element = decode(array.at(i));
            if (!element)
                return std::nullopt;
            kept.append(std::move(*element));
        }
        return kept;
    }

private:
    // The stored capacity when the object has both keys of the right kinds.
    static std::optional<qint64> storedCapacity(const QJsonValue &json)
    {
        if (!json.isObject())
            return std::nullopt;
        const QJsonObject object = json.toObject();
        if (!object.value(QLatin1String("elements")).isArray())
            return std::nullopt;
        return Json::integer(object.value(QLatin1String("capacity")), 1, maxStoredCapacity);
    }

    QList<std::optional<T>> m_storage; // exactly `capacity` slots, empty until written
    qint64 m_head = 0;                 // slot of the oldest element
    qint64 m_count = 0;
    qint64 m_capacity;
};

} // namespace Core
