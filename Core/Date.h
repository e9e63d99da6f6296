/*
 * Wraps a count of seconds in a type of its own with arithmetic, ordering and a standard hash, so
 * it can be a key in ordered and unordered containers.
 */
#pragma once

#include <QtGlobal>
#include <compare>
#include <functional>

namespace Core {

// A point in time as seconds since 1970-01-01 00:00:00 UTC. Stored files
// count from 2001-01-01 instead; `referenceOffset` converts between the two.
struct Date {
    double secondsSince1970 = 0;

    // 31 years with 8 leap days are 11,323 days of 86,400 seconds.
    static constexpr double referenceOffset = 978307200.0;

    static Date now();
    static constexpr Date fromReference(double secondsSince2001) { return Date{secondsSince2001 + referenceOffset}; }
    constexpr double timeIntervalSinceReferenceDate() const { return secondsSince1970 - referenceOffset; }
    constexpr double timeIntervalSince(Date other) const { return secondsSince1970 - other.secondsSince1970; }
    constexpr Date addingTimeInterval(double seconds) const { return Date{secondsSince1970 + seconds}; }

    friend constexpr bool operator==(Date, Date) = default;
    // Doubles have only a partial order: a NaN date is neither before, after nor equal to another.
    friend constexpr auto operator<=>(Date a, Date b) { return a.secondsSince1970 <=> b.secondsSince1970; }
};

} // namespace Core

template <>
struct std::hash<Core::Date> {
    // Adding 0.0 turns -0.0 into 0.0; the two compare equal and so must hash alike.
    size_t operator()(Core::Date d) const noexcept { return std::hash<double>{}(d.secondsSince1970 + 0.0); }
};
