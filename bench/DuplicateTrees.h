#pragma once

// Reproducible file trees for timing duplicate finders: many small files and a
// few large ones, copies across folders, files of one size that share their
// beginning and differ only at the end, hard links and sparse files; and a
// developer's home with the folders a scan of it passes over. The same seed
// makes the same tree, byte for byte.

#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

namespace DuplicateTrees {

struct Shape {
    int names = 0;        // names to make, hard links included
    quint64 smallMin = 0; // sizes of ordinary files: log-uniform in [smallMin, smallMax]
    quint64 smallMax = 0;
    int large = 0; // contents of [largeMin, largeMax] bytes among them
    quint64 largeMin = 0;
    quint64 largeMax = 0;
    int sparse = 0; // sparse files of sparseSize bytes, in identical pairs
    quint64 sparseSize = 0;
    double copied = 0;     // share of contents that have more than one copy
    double templated = 0;  // share of contents that are another's size and beginning with another end
    double roundSizes = 0; // share of sizes rounded to 4 KiB, so more files share a size
    double hardLinked = 0; // share of files that get a second name in another folder
    int folders = 1;
    std::uint64_t seed = 1;
};

struct Made {
    std::vector<std::string> files; // every name made, relative to the root
    quint64 bytes = 0;              // logical bytes of the distinct files
};

namespace detail {

inline std::uint64_t mix(std::uint64_t x)
{
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// A file's bytes are a function of (body, end): files of one body agree
// everywhere but in their last 16 bytes, which come from `end`.
struct Content {
    quint64 size = 0;
    std::uint64_t body = 0;
    std::uint64_t end = 0;
};

inline void fill(char *out, quint64 offset, quint64 length, const Content &c)
{
    for (quint64 i = 0; i < length;) {
        const quint64 at = offset + i;
        const std::uint64_t word = mix(c.body ^ ((at / 8) * 0x2545f4914f6cdd1dull));
        const quint64 n = std::min<quint64>(8 - at % 8, length - i);
        std::memcpy(out + i, reinterpret_cast<const char *>(&word) + at % 8, n);
        i += n;
    }
    const quint64 tailStart = c.size >= 16 ? c.size - 16 : 0;
    for (quint64 at = std::max(offset, tailStart); at < offset + length; ++at)
        out[at - offset] = char(mix(c.end ^ at));
}

inline bool writeFile(const std::string &path, const Content &c)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    constexpr quint64 kChunk = 1 << 20;
    std::vector<char> buffer(size_t(std::min(c.size, kChunk)));
    bool ok = true;
    for (quint64 at = 0; at < c.size && ok; at += kChunk) {
        const quint64 n = std::min(kChunk, c.size - at);
        fill(buffer.data(), at, n, c);
        ok = ::pwrite(fd, buffer.data(), n, off_t(at)) == ssize_t(n);
    }
    return ::close(fd) == 0 && ok;
}

// `size` bytes of holes with one written 4 KiB block every 64 MiB, the blocks
// a function of `seed`: two files of one seed are identical.
inline bool writeSparse(const std::string &path, quint64 size, std::uint64_t seed)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool ok = ::ftruncate(fd, off_t(size)) == 0;
    std::vector<char> block(4096);
    for (quint64 at = 0; at + block.size() <= size && ok; at += 64ull << 20) {
        fill(block.data(), 0, block.size(), Content{block.size() + 16, seed ^ at, 0});
        ok = ::pwrite(fd, block.data(), block.size(), off_t(at)) == ssize_t(block.size());
    }
    return ::close(fd) == 0 && ok;
}

inline void makeFolders(const std::string &path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        ::mkdir(path.substr(0, slash).c_str(), 0755);
    ::mkdir(path.c_str(), 0755);
}

class Builder {
public:
    Builder(std::string root, std::uint64_t seed) : root_(std::move(root)), random_(seed) {}

    double uniform() { return std::uniform_real_distribution<double>(0, 1)(random_); }
    std::uint64_t next() { return random_(); }
    quint64 logUniform(quint64 lo, quint64 hi)
    {
        return quint64(std::exp(std::log(double(lo)) + uniform() * (std::log(double(hi)) - std::log(double(lo)))));
    }
    template <typename T>
    const T &pick(const std::vector<T> &from)
    {
        return from[size_t(next() % from.size())];
    }

    // A file of `content` at `folder`/`name`; the name made relative to the root.
    bool file(const std::string &folder, const std::string &name, const Content &content)
    {
        if (!folderMade(folder))
            return false;
        const std::string relative = folder + '/' + name;
        if (!writeFile(root_ + '/' + relative, content))
            return false;
        made_.files.push_back(relative);
        made_.bytes += content.size;
        return true;
    }

    bool sparse(const std::string &folder, const std::string &name, quint64 size, std::uint64_t seed)
    {
        if (!folderMade(folder))
            return false;
        const std::string relative = folder + '/' + name;
        if (!writeSparse(root_ + '/' + relative, size, seed))
            return false;
        made_.files.push_back(relative);
        made_.bytes += size;
        return true;
    }

    // A second name of a file made earlier.
    bool hardLink(const std::string &existing, const std::string &folder, const std::string &name)
    {
        if (!folderMade(folder))
            return false;
        const std::string relative = folder + '/' + name;
        if (::link((root_ + '/' + existing).c_str(), (root_ + '/' + relative).c_str()) != 0)
            return false;
        made_.files.push_back(relative);
        return true;
    }

    const std::string &lastFile() const { return made_.files.back(); }
    Made take() { return std::move(made_); }

private:
    bool folderMade(const std::string &folder)
    {
        if (folders_.insert(folder).second)
            makeFolders(root_ + '/' + folder);
        return true;
    }

    std::string root_;
    std::mt19937_64 random_;
    std::unordered_set<std::string> folders_;
    Made made_;
};

} // namespace detail

// Makes `shape` below `root` (an empty folder). Folders hold names of the
// form t<i>/m<j>/f<k>, none hidden and none a name a scan passes over.
inline Made make(const std::string &root, const Shape &shape)
{
    using namespace detail;
    Builder b(root, shape.seed);
    std::vector<std::string> folders;
    for (int i = 0; i < std::max(shape.folders, 1); ++i)
        folders.push_back("t" + std::to_string(i % 40) + "/m" + std::to_string(i / 40 % 10) + "/f" + std::to_string(i));
    std::vector<Content> bodies; // earlier contents, for templated siblings
    int names = 0;
    int contents = 0;
    int largeLeft = shape.large;
    const int everyLarge = shape.large > 0 ? std::max(1, shape.names / (2 * shape.large)) : 0;
    for (int s = 0; s < shape.sparse && names < shape.names; ++s, ++names)
        b.sparse(b.pick(folders), "disk" + std::to_string(s) + ".img", shape.sparseSize,
                 shape.seed ^ std::uint64_t(s / 2)); // pairs of identical disks
    while (names < shape.names) {
        Content content;
        ++contents;
        if (!bodies.empty() && b.uniform() < shape.templated) {
            content = b.pick(bodies);
            content.end = b.next();
        } else {
            const bool large = largeLeft > 0 && everyLarge > 0 && contents % everyLarge == 0;
            largeLeft -= large ? 1 : 0;
            content.size =
                large ? b.logUniform(shape.largeMin, shape.largeMax) : b.logUniform(shape.smallMin, shape.smallMax);
            if (b.uniform() < shape.roundSizes)
                content.size = std::max<quint64>(4096, content.size / 4096 * 4096);
            content.body = b.next();
            content.end = b.next();
            bodies.push_back(content);
        }
        int copies = 1;
        if (b.uniform() < shape.copied) {
            const double r = b.uniform();
            copies = r < 0.7 ? 2 : r < 0.9 ? 3 : 4 + int(b.next() % 3);
        }
        for (int c = 0; c < copies && names < shape.names; ++c) {
            const std::string name = "c" + std::to_string(contents) + "-" + std::to_string(c) + ".dat";
            if (!b.file(b.pick(folders), name, content))
                continue;
            ++names;
            if (names < shape.names && b.uniform() < shape.hardLinked) {
                const std::string existing = b.lastFile();
                if (b.hardLink(existing, b.pick(folders), "link-" + name))
                    ++names;
            }
        }
    }
    return b.take();
}

// A developer's home: projects with node_modules, dot-folders of tools, and
// documents, pictures, music and downloads with copies of one another, hard
// links and sparse disk images; most names are small files that only the
// walk sees. The large files (those a scan with a 1 MiB minimum reads) come
// to about a gigabyte.
inline Made makeHome(const std::string &root, std::uint64_t seed)
{
    using namespace detail;
    Builder b(root, seed);
    auto smallFiles = [&](const std::string &folder, int count, int perFolder, quint64 lo, quint64 hi) {
        for (int i = 0; i < count; ++i) {
            const std::string sub = folder + "/s" + std::to_string(i / perFolder);
            b.file(sub, "file" + std::to_string(i) + ".txt", Content{b.logUniform(lo, hi), b.next(), b.next()});
        }
    };
    // Large files of [lo, hi] bytes in `folders`, a share of them copied into
    // another of those folders and a share hard-linked.
    auto largeFiles = [&](const std::vector<std::string> &folders, const std::string &stem, int count, quint64 lo,
                          quint64 hi, double copied, double linked) {
        for (int i = 0; i < count; ++i) {
            const Content c{b.logUniform(lo, hi), b.next(), b.next()};
            const std::string name = stem + std::to_string(i);
            b.file(b.pick(folders), name, c);
            const std::string first = b.lastFile();
            if (b.uniform() < copied)
                b.file(b.pick(folders), name + " (1)", c);
            if (b.uniform() < linked)
                b.hardLink(first, b.pick(folders), name + ".link");
        }
    };
    for (int p = 0; p < 30; ++p) {
        const std::string project = "Projects/app" + std::to_string(p);
        smallFiles(project + "/src", 400, 40, 200, 20000);
        smallFiles(project + "/node_modules", 1000, 100, 200, 30000);
        // Every project bundles the same large packages.
        for (int k = 0; k < 3; ++k)
            b.file(project + "/node_modules/big" + std::to_string(k), "bundle.js",
                   Content{(2ull << 20) + quint64(k) * 4096, seed ^ std::uint64_t(k), 7});
        b.file(project + "/.git/objects", "pack.pack", Content{3ull << 20, seed ^ 99, 1});
    }
    smallFiles(".cache/tool", 20000, 200, 100, 8000);
    smallFiles(".local/share/app", 10000, 200, 100, 8000);
    largeFiles({".cache/tool/blobs", ".cache/tool/more"}, "blob", 40, 1 << 20, 8 << 20, 0.5, 0);
    smallFiles("Documents", 15000, 100, 500, 50000);
    largeFiles({"Documents/Reports", "Documents/Old", "Documents/Shared/2023", "Desktop"}, "report", 120, 1 << 20,
               6 << 20, 0.2, 0.05);
    smallFiles("Pictures/thumbs", 8000, 300, 2000, 60000);
    largeFiles({"Pictures/2022", "Pictures/2023", "Pictures/Import", "Pictures/Phone/DCIM"}, "IMG_", 160, 1 << 20,
               7 << 20, 0.25, 0.05);
    largeFiles({"Music/Album A", "Music/Album B", "Music/Various", "Downloads"}, "track", 60, 3 << 20, 9 << 20, 0.1, 0);
    largeFiles({"Downloads", "Downloads/old"}, "setup", 12, 8 << 20, 40 << 20, 0.3, 0);
    b.sparse("Downloads", "disk.img", 256ull << 20, seed);
    b.sparse("VMs", "disk-copy.img", 256ull << 20, seed);
    b.sparse("VMs", "other.img", 256ull << 20, seed + 1);
    smallFiles("Downloads/unpacked", 5000, 250, 100, 50000);
    return b.take();
}

} // namespace DuplicateTrees
