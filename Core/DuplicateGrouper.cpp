#include "Core/DuplicateGrouper.h"

#include <QHash>
#include <QSet>
#include <QTextBoundaryFinder>

#include <vector>

namespace Core::DuplicateGrouper {

namespace {

// Groups keyed by K, in order of first appearance.
template <typename Key>
class OrderedGroups {
public:
    void add(const Key &key, const FileEntry &file)
    {
        auto it = index_.constFind(key);
        if (it == index_.constEnd()) {
            index_.insert(key, groups_.size());
            groups_.append(Group{file});
        } else {
            groups_[*it].append(file);
        }
    }

    QList<Group> atLeastTwo() const
    {
        QList<Group> out;
        for (const Group &g : groups_) {
            if (g.size() >= 2)
                out.append(g);
        }
        return out;
    }

private:
    QHash<Key, qsizetype> index_;
    QList<Group> groups_;
};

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
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype n = 0;
    while (finder.toNextBoundary() != -1)
        ++n;
    return n;
}

} // namespace

QList<Group> sizeBuckets(const QList<FileEntry> &files, quint64 minSize)
{
    // Counted first, so that only sizes that are shared get a group: most
    // sizes in a home belong to one file alone.
    std::vector<const FileEntry *> admitted;
    admitted.reserve(size_t(files.size()));
    QHash<quint64, qsizetype> count;
    count.reserve(files.size());
    FirstNames names(files.size());
    for (const FileEntry &f : files) {
        if (f.size >= minSize && names.admit(f)) {
            admitted.push_back(&f);
            ++count[f.size];
        }
    }
    OrderedGroups<quint64> groups;
    for (const FileEntry *f : admitted) {
        if (count.value(f->size) >= 2)
            groups.add(f->size, *f);
    }
    return groups.atLeastTwo();
}

QList<Group> refine(const Group &files, const HashFunction &hash)
{
    OrderedGroups<QString> groups;
    FirstNames names; // a second name of a file costs no second read
    for (const FileEntry &f : files) {
        if (!names.admit(f))
            continue;
        if (const auto h = hash(f))
            groups.add(*h, f);
    }
    return groups.atLeastTwo();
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
        if (!(f == kept))
            out.append(f);
    }
    return out;
}

} // namespace Core::DuplicateGrouper
