#pragma once

#include <memory>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <utility>

namespace PassReadingsDetail {
template <typename T, typename = void>
struct Comparable : std::false_type {
};
template <typename T>
struct Comparable<T, std::void_t<decltype(std::declval<const T &>() == std::declval<const T &>())>> : std::true_type {
};
} // namespace PassReadingsDetail

// The readings the features' sources add to a pass, one value per type. A
// reading is shared, never copied, from one pass to the next while its
// source is not due, and kept when a new reading equals it, so a copy of a
// pass is cheap and a reader can tell a new value from the one it has.
class PassReadings {
public:
    template <typename T>
    const T *find() const
    {
        const auto it = entries_.find(std::type_index(typeid(T)));
        return it == entries_.end() ? nullptr : static_cast<const T *>(it->second.value.get());
    }
    // Read in this pass (equal to the last value or not).
    template <typename T>
    bool fresh() const
    {
        const auto it = entries_.find(std::type_index(typeid(T)));
        return it != entries_.end() && it->second.fresh;
    }
    // Read in this pass and different from the value before it.
    template <typename T>
    bool changed() const
    {
        const auto it = entries_.find(std::type_index(typeid(T)));
        return it != entries_.end() && it->second.changed;
    }

    // The sampler's side. A value equal to the one it replaces keeps the
    // old one, unchanged.
    template <typename T>
    void put(T value)
    {
        Entry &entry = entries_[std::type_index(typeid(T))];
        entry.fresh = true;
        if constexpr (PassReadingsDetail::Comparable<T>::value) {
            if (entry.value && *static_cast<const T *>(entry.value.get()) == value) {
                entry.changed = false;
                return;
            }
        }
        entry.value = std::make_shared<const T>(std::move(value));
        entry.changed = true;
    }
    // The readings of the pass before, as a new pass starts: kept, none
    // fresh.
    PassReadings carriedOver() const
    {
        PassReadings next = *this;
        for (auto &[type, entry] : next.entries_) {
            entry.fresh = false;
            entry.changed = false;
        }
        return next;
    }

private:
    struct Entry {
        std::shared_ptr<const void> value;
        bool fresh = false;
        bool changed = false;
    };
    std::unordered_map<std::type_index, Entry> entries_;
};
