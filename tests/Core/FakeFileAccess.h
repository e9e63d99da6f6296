/*
 * Answers file system queries from a flat map of full path to node, so tests need no disk. A test
 * first fills the tree with the add methods and may then mark nodes unreadable. Queries pass their
 * path through resolve, which follows links, and then look up the node it names. Folder contents
 * are not stored anywhere: childNames derives them from the map keys, both for listings and for
 * the recursive enumerator.
 */
#pragma once

#include "Core/FileAccess.h"
#include "Core/Text.h"

#include <QMap>
#include <algorithm>
#include <vector>

// An in-memory file tree behind Core::FileAccess. Paths are absolute and
// written without trailing slashes; adding a path creates its parent folders.
class FakeFileAccess final : public Core::FileAccess {
public:
    // ensureParents stops at "/" without inserting it, so the root entry is created here.
    FakeFileAccess() { nodes_.insert(QStringLiteral("/"), Node{Node::Folder, {}, {}, {}, false}); }

    void addFolder(const QString &path, std::optional<Core::Date> modified = std::nullopt)
    {
        ensureParents(path);
        // An existing node is changed in place, so its unreadable mark survives, unlike in addFile
        // and addLink, which replace the whole node.
        Node &n = nodes_[path];
        n.type = Node::Folder;
        n.modified = modified;
    }
    void addFile(const QString &path, const QByteArray &data = {}, std::optional<Core::Date> modified = std::nullopt)
    {
        // Because the insert below replaces the node, makeUnreadable must come after addFile for
        // the same path.
        ensureParents(path);
        nodes_.insert(path, Node{Node::File, data, {}, modified, false});
    }
    // A symbolic link; `target` is an absolute path.
    void addLink(const QString &path, const QString &target)
    {
        ensureParents(path);
        // The target is stored as text and need not exist; a dangling link shows up only when
        // resolve follows it.
        nodes_.insert(path, Node{Node::Link, {}, target, Core::Date{1}, false});
    }
    // A folder that cannot be listed or a file that cannot be read.
    void makeUnreadable(const QString &path) { nodes_[path].unreadable = true; }
    // Everything `contents` was asked for, in order.
    const QStringList &reads() const { return reads_; }

    std::optional<QStringList> contentsOfDirectory(const QString &path) const override
    {
        const auto real = resolve(path);
        if (!real || nodes_[*real].type != Node::Folder || nodes_[*real].unreadable)
            return std::nullopt;
        QStringList names = childNames(*real);
        // The real listing has no order; make sure no caller relies on one.
        std::reverse(names.begin(), names.end());
        return names;
    }

    bool fileExists(const QString &path, bool *isDirectory = nullptr) const override
    {
        const auto real = resolve(path);
        // The flag is written for a missing path too, so callers never read a stale value.
        if (isDirectory)
            *isDirectory = real && nodes_[*real].type == Node::Folder;
        return real.has_value();
    }

    bool isSymbolicLink(const QString &path) const override
    {
        // Only the parent is resolved. Resolving the full path would follow the link itself and
        // leave nothing to recognize.
        const auto parent = resolve(parentOf(path));
        if (!parent)
            return false;
        const auto it = nodes_.find(join(*parent, Core::Text::lastPathComponent(path)));
        return it != nodes_.end() && it->type == Node::Link;
    }

    std::optional<QByteArray> contents(const QString &path, qint64 maxBytes) const override
    {
        // Logged before any check, so failed reads are recorded too, under the path as the caller
        // wrote it.
        reads_ << path;
        const auto real = resolve(path);
        if (!real || nodes_[*real].type != Node::File || nodes_[*real].unreadable)
            return std::nullopt;
        return nodes_[*real].data.left(maxBytes);
    }

    std::unique_ptr<Enumerator> enumerator(const QString &root) const override
    {
        const auto real = resolve(root);
        if (!real || nodes_[*real].type != Node::Folder || nodes_[*real].unreadable)
            return nullptr;
        // The enumerator starts at the resolved root, so entries below a linked folder carry the
        // real path. It keeps a reference to this object and must not outlive it.
        return std::make_unique<FakeEnumerator>(*this, *real);
    }

private:
    struct Node {
        enum Type { File, Folder, Link } type = Folder;
        QByteArray data;
        QString target;
        std::optional<Core::Date> modified;
        bool unreadable = false;
    };

    static QString join(const QString &folder, const QString &name)
    {
        // The root already ends in a slash; without this case its children would get keys such as
        // "//a".
        return folder == u"/" ? u'/' + name : folder + u'/' + name;
    }
    static QString parentOf(const QString &path)
    {
        const auto slash = path.lastIndexOf(u'/');
        // A slash at index 0, as in "/a", means the parent is the root; "/a/b" gives "/a".
        return slash <= 0 ? QStringLiteral("/") : path.left(slash);
    }

    void ensureParents(const QString &path)
    {
        // Climbs towards the root and fills gaps only, leaving existing nodes untouched. Links are
        // not followed, so add entries under a folder's real path: resolve would never reach a key
        // stored below a link.
        for (QString p = parentOf(path); p != u"/"; p = parentOf(p)) {
            if (!nodes_.contains(p))
                nodes_.insert(p, Node{Node::Folder, {}, {}, {}, false});
        }
    }

    QStringList childNames(const QString &folder) const
    {
        QStringList names;
        for (auto it = nodes_.cbegin(); it != nodes_.cend(); ++it) {
            // parentOf maps "/" to itself, so without the first test the root would be listed as
            // its own child.
            if (it.key() != u"/" && parentOf(it.key()) == folder)
                names << Core::Text::lastPathComponent(it.key());
        }
        return names;
    }

    // The path with every symbolic link along it followed; nothing when it
    // does not exist.
    std::optional<QString> resolve(const QString &path) const
    {
        QString current = QStringLiteral("/");
        QStringList rest = path.split(u'/', Qt::SkipEmptyParts);
        for (int hops = 0; !rest.isEmpty();) {
            const QString next = join(current, rest.takeFirst());
            const auto it = nodes_.find(next);
            if (it == nodes_.end())
                return std::nullopt;
            if (it->type == Node::Link) {
                // Links that point at each other would loop forever; the 33rd link followed ends
                // the lookup as not found.
                if (++hops > 32)
                    return std::nullopt;
                // The link's target replaces the part walked so far. With /l pointing to /d, the
                // path /l/x leaves "d" and "x" to walk, starting again from the root.
                rest = it->target.split(u'/', Qt::SkipEmptyParts) + rest;
                current = QStringLiteral("/");
                continue;
            }
            current = next;
        }
        return current;
    }

    // Walks depth first with an explicit stack, one level per open folder, and returns each folder
    // before its contents. Links are returned as non-directories and not entered.
    class FakeEnumerator final : public Enumerator {
    public:
        FakeEnumerator(const FakeFileAccess &fs, const QString &root) : fs_(fs) { push(root); }

        std::optional<Entry> next() override
        {
            // Entering the last returned folder is put off until this call, which gives the caller
            // the chance to use skipDescendants in between.
            if (descend_) {
                push(*descend_);
                descend_.reset();
            }
            while (!stack_.empty()) {
                auto &[folder, names, index] = stack_.back();
                if (index >= names.size()) {
                    stack_.pop_back();
                    continue;
                }
                const QString name = names[index++];
                // Dot names are passed over along with everything beneath them, since their
                // folders are never entered.
                if (name.startsWith(u'.'))
                    continue;
                const QString path = join(folder, name);
                const Node &node = fs_.nodes_[path];
                Entry e{path, name, node.type == Node::Folder, node.modified};
                // Unreadable folders and .app bundles are still returned as directories, but their
                // contents are not.
                if (e.isDirectory && !node.unreadable && !name.endsWith(QStringLiteral(".app")))
                    descend_ = path;
                return e;
            }
            return std::nullopt;
        }
        // Affects only the folder that next returned last; once next is called again, its level is
        // already on the stack.
        void skipDescendants() override { descend_.reset(); }

    private:
        struct Level {
            QString folder;
            QStringList names;
            qsizetype index = 0;
        };
        void push(const QString &folder)
        {
            QStringList names = fs_.childNames(folder);
            // Sorting gives a fixed order among siblings, so a test can expect an exact sequence.
            Core::Text::plainSort(names);
            stack_.push_back(Level{folder, names, 0});
        }
        const FakeFileAccess &fs_;
        std::vector<Level> stack_;
        std::optional<QString> descend_;
    };

    QMap<QString, Node> nodes_;
    // Mutable because contents is const but still has to log each request.
    mutable QStringList reads_;
};
