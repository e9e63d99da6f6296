#pragma once

#include "Core/DuplicateSet.h"
#include "Core/FileEntry.h"

#include <QList>
#include <QString>
#include <algorithm>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

// The pure steps of duplicate finding; the file scanner does the reading.
//
// Two names of one physical file (hard links, same device and inode) are one
// file here: only its first name is kept, so a file is never offered as a
// duplicate of itself.
namespace Core::DuplicateGrouper {

using Group = QList<FileEntry>;
using HashFunction = std::function<std::optional<QString>(const FileEntry &)>;

// A group given by the places of its files in the list it was made from:
// a scan of a hundred thousand files groups them without copying one.
using Members = std::vector<qsizetype>;

// As sizeBuckets, by place in `files`: each group's places ascending, the
// groups in order of their first place.
std::vector<Members> sizeBucketsAt(const QList<FileEntry> &files, quint64 minSize);

// Splits `members` (distinct physical files, as sizeBucketsAt gives them) by
// the key `keyOf(place)` points at; a member without one (null) drops out.
// Only groups of two or more, each in the order of `members`, the groups in
// order of their first member.
template <typename KeyOf>
std::vector<Members> refineAt(const Members &members, const KeyOf &keyOf)
{
    using Key = std::remove_cvref_t<decltype(*keyOf(qsizetype{}))>;
    struct Keyed {
        const Key *key;
        size_t order; // in members
    };
    std::vector<Keyed> keyed;
    keyed.reserve(members.size());
    for (size_t i = 0; i < members.size(); ++i) {
        if (const Key *k = keyOf(members[i]))
            keyed.push_back({k, i});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        return *a.key < *b.key || (!(*b.key < *a.key) && a.order < b.order);
    });
    std::vector<std::pair<size_t, Members>> groups; // first member's order, members
    for (size_t run = 0; run < keyed.size();) {
        size_t end = run + 1;
        while (end < keyed.size() && !(*keyed[run].key < *keyed[end].key))
            ++end;
        if (end - run >= 2) {
            Members m;
            m.reserve(end - run);
            for (size_t i = run; i < end; ++i)
                m.push_back(members[keyed[i].order]);
            groups.emplace_back(keyed[run].order, std::move(m));
        }
        run = end;
    }
    std::sort(groups.begin(), groups.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<Members> out;
    out.reserve(groups.size());
    for (auto &g : groups)
        out.push_back(std::move(g.second));
    return out;
}

// Files of at least `minSize` bytes grouped by equal size; only groups of two
// or more physical files. Groups come in the order their size first appears.
QList<Group> sizeBuckets(const QList<FileEntry> &files, quint64 minSize);

// One group split by `hash` (called once per physical file, in order); a file
// without a hash drops out; only groups of two or more are returned.
QList<Group> refine(const Group &files, const HashFunction &hash);

// Every file of the set except the keeper: the oldest, then the shorter path,
// then the first in the set.
QList<FileEntry> suggestedRemovals(const DuplicateSet &set);

} // namespace Core::DuplicateGrouper
