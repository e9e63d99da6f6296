/*
 * Narrows files into duplicate candidates, first by equal size and then by equal hash, and picks
 * which copies of a finished set could go. Grouping runs on places, which are indexes into the
 * caller's list, and entries are copied out only at the end, so places are meaningful only with
 * the list they came from. Both grouping steps keep just the first name of a physical file before
 * counting, so hard links with known device and inode cannot form a group by themselves.
 */
#include "Core/DuplicateGrouper.h"

#include <QHash>
#include <QSet>
#include <QTextBoundaryFinder>

#include <tuple>
#include <vector>

namespace Core::DuplicateGrouper {

namespace {

// Lets through the first name of each physical file and every file whose
// device and inode are unknown.
class FirstNames {
public:
    explicit FirstNames(qsizetype expected = 0) { seen_.reserve(expected); }

    bool admit(const FileEntry &f)
    {
        if (!f.device || !f.inode)
            return true;
        const auto key = std::pair(*f.device, *f.inode);
        if (seen_.contains(key))
            return false;
        seen_.insert(key);
        return true;
    }

private:
    QSet<std::pair<quint64, quint64>> seen_;
};

// Length in user-perceived characters, as the keeper rule counts it.
qsizetype characterCount(const QString &s)
{
    // A letter followed by a combining accent counts once here, where size() would give two.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype n = 0;
    while (finder.toNextBoundary() != -1)
        ++n;
    return n;
}

// The groups of places as groups of files.
QList<Group> groupsOf(const std::vector<Members> &groups, const QList<FileEntry> &files)
{
    QList<Group> out;
    out.reserve(qsizetype(groups.size()));
    for (const Members &members : groups) {
        Group g;
        g.reserve(qsizetype(members.size()));
        for (const qsizetype at : members)
            g.append(files[at]);
        out.append(std::move(g));
    }
    return out;
}

} // namespace

std::vector<Members> sizeBucketsAt(const QList<FileEntry> &files, quint64 minSize)
{
    struct Item {
        quint64 size;
        quint64 device;
        quint64 inode;
        qsizetype at;
        bool identified;
    };
    std::vector<Item> items;
    items.reserve(size_t(files.size()));
    for (qsizetype i = 0; i < files.size(); ++i) {
        const FileEntry &f = files[i];
        if (f.size >= minSize)
            items.push_back({f.size, f.device.value_or(0), f.inode.value_or(0), i, f.device && f.inode});
    }
    // Only the first name of each physical file stays: sorted by identity,
    // every later name of one is next to its first.
    std::sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        // Identified files sort first, and place breaks ties, so the earliest name leads its run.
        return std::tuple(!a.identified, a.device, a.inode, a.at) < std::tuple(!b.identified, b.device, b.inode, b.at);
    });
    size_t kept = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        // Compares with the last item kept, since the array is compacted in place. Unidentified
        // files are never folded, even when their filler zeros are equal.
        const bool again = kept > 0 && items[i].identified && items[kept - 1].identified &&
                           items[i].device == items[kept - 1].device && items[i].inode == items[kept - 1].inode;
        if (!again)
            items[kept++] = items[i];
    }
    items.resize(kept);
    // Restores list order within each size: equal sizes become adjacent and places ascend, so a
    // group's front is its lowest place.
    std::sort(items.begin(), items.end(),
              [](const Item &a, const Item &b) { return std::tie(a.size, a.at) < std::tie(b.size, b.at); });
    std::vector<Members> groups;
    for (size_t run = 0; run < items.size();) {
        size_t end = run + 1;
        while (end < items.size() && items[end].size == items[run].size)
            ++end;
        if (end - run >= 2) {
            Members m;
            m.reserve(end - run);
            for (size_t i = run; i < end; ++i)
                m.push_back(items[i].at);
            groups.push_back(std::move(m));
        }
        run = end;
    }
    // Runs come out by size, not by appearance: sizes 9, 5, 5, 9 give {1, 2} before {0, 3}, and
    // this puts {0, 3} first. Each group has at least two members, so front() is valid.
    std::sort(groups.begin(), groups.end(), [](const Members &a, const Members &b) { return a.front() < b.front(); });
    return groups;
}

QList<Group> sizeBuckets(const QList<FileEntry> &files, quint64 minSize)
{
    return groupsOf(sizeBucketsAt(files, minSize), files);
}

QList<Group> refine(const Group &files, const HashFunction &hash)
{
    FirstNames names; // a second name of a file costs no second read
    // Indexed by place and sized up front, because refineAt sorts pointers to these strings;
    // resizing the vector during that call would leave them dangling.
    std::vector<std::optional<QString>> hashes(size_t(files.size()));
    Members members;
    for (qsizetype i = 0; i < files.size(); ++i) {
        if (!names.admit(files[i]))
            continue;
        hashes[size_t(i)] = hash(files[i]);
        members.push_back(i);
    }
    return groupsOf(refineAt(members,
                             [&](qsizetype at) {
                                 const auto &h = hashes[size_t(at)];
                                 // Null tells refineAt to drop a file that got no hash.
                                 return h ? &*h : nullptr;
                             }),
                    files);
}

QList<FileEntry> suggestedRemovals(const DuplicateSet &set)
{
    if (set.files.isEmpty())
        return {};
    qsizetype keeper = 0;
    qsizetype keeperLength = characterCount(set.files[0].path);
    for (qsizetype i = 1; i < set.files.size(); ++i) {
        const FileEntry &f = set.files[i];
        const FileEntry &k = set.files[keeper];
        // Strict comparisons leave the earlier file as keeper on a full tie. With equal dates,
        // paths of 12, 9 and 9 characters keep the second file.
        if (f.modified < k.modified) {
            keeper = i;
            keeperLength = characterCount(f.path);
        } else if (f.modified == k.modified) {
            const qsizetype len = characterCount(f.path);
            if (len < keeperLength) {
                keeper = i;
                keeperLength = len;
            }
        }
    }
    const FileEntry kept = set.files[keeper];
    QList<FileEntry> out;
    for (const FileEntry &f : set.files) {
        // Compares whole entries rather than positions, so an exact repeat of the keeper's entry
        // is not suggested either.
        if (!(f == kept))
            out.append(f);
    }
    return out;
}

} // namespace Core::DuplicateGrouper
