/*
 * Turns index.theme texts into Theme values and walks them on disk to answer icon look-ups.
 * Lookup::find drives the work: for each preferred theme it calls findInTheme, which gets the
 * parsed theme from theme(), searches its directories through lookupIcon and then recurses into
 * the parents. Bare files in the base folders come last, through fallback. A Budget and a list of
 * visited themes are passed down each walk to bound it. Parsed themes, folder checks and misses
 * stay in the Lookup between calls, so changes on disk may go unnoticed by an existing one.
 */
#include "Platform/desktop/IconTheme.h"

#include "Platform/files/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace Platform::IconTheme {

namespace {

// The order is the order of preference: in one folder a png is taken before an svg, and an svg
// before an xpm.
const QStringList &extensions()
{
    static const QStringList list{QStringLiteral("png"), QStringLiteral("svg"), QStringLiteral("xpm")};
    return list;
}

// An index.theme larger than this is no theme index: the largest themes'
// indexes are some 60 KiB (hicolor lists 650 folders).
constexpr qsizetype maxIndexBytes = 256 * 1024;

// Names found nowhere that are remembered; all are forgotten at once when
// there are more (an application has some hundred icon names).
constexpr qsizetype maxMisses = 4096;

// The whole text must be a number that fits an int: " 48 " gives 48, while "48px", an empty text
// or an overflowing number gives the fallback.
int toInt(const QString &text, int fallback)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : fallback;
}

// Empty items vanish, so "a, ,b," gives a and b.
QStringList splitList(const QString &value)
{
    QStringList out;
    for (const QString &part : value.split(u',', Qt::SkipEmptyParts)) {
        const QString item = part.trimmed();
        if (!item.isEmpty())
            out << item;
    }
    return out;
}

// Plain stats, links followed: a look-up makes thousands of them.
bool isFile(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Any stat failure counts as no folder, and lookupIcon keeps that answer for as long as the theme
// stays loaded.
bool isFolder(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Case is ignored here, but the look-ups append the lower-case extensions as listed.
bool hasImageExtension(const QString &name)
{
    for (const QString &ext : extensions()) {
        if (name.endsWith(u'.' + ext, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

QStringList baseDirs(const Paths &paths)
{
    QStringList dirs;
    // An unset home must add nothing; otherwise the entry would become "/.icons" at the file
    // system's root.
    if (!paths.home.isEmpty())
        dirs << paths.home + QStringLiteral("/.icons");
    if (!paths.dataHome.isEmpty())
        dirs << paths.dataHome + QStringLiteral("/icons");
    for (const QString &dir : paths.dataDirs)
        dirs << dir + QStringLiteral("/icons");
    dirs << QStringLiteral("/usr/share/pixmaps");
    // The first of two equal entries stays, which keeps the order of precedence.
    dirs.removeDuplicates();
    return dirs;
}

bool Directory::matchesSize(int iconSize, int iconScale) const
{
    // A 24 px directory at scale 2 does not match a request for 48 px at scale 1, though both are
    // 48 real pixels; sizeDistance then rates it 0, a near match but not an exact one.
    if (scale != iconScale)
        return false;
    switch (type) {
    case Type::fixed: return size == iconSize;
    case Type::scalable: return minSize <= iconSize && iconSize <= maxSize;
    // Both ends count: size 48 with threshold 2 takes 46 to 50.
    case Type::threshold: return size - threshold <= iconSize && iconSize <= size + threshold;
    }
    return false;
}

int Directory::sizeDistance(int iconSize, int iconScale) const
{
    // Distances are in real pixels, so sizes at different scales can be compared: 24 at scale 2 is
    // 48.
    const int wanted = iconSize * iconScale;
    switch (type) {
    case Type::fixed: return std::abs(size * scale - wanted);
    case Type::scalable:
        if (wanted < minSize * scale)
            return minSize * scale - wanted;
        if (wanted > maxSize * scale)
            return wanted - maxSize * scale;
        return 0;
    // Measured from the edge of the tolerated range: size 48 with threshold 2 at scale 1 is |48 -
    // 32| - 2 = 14 away from a wanted 32.
    case Type::threshold: return std::max(0, std::abs(size * scale - wanted) - threshold * scale);
    }
    return INT_MAX;
}

std::optional<Theme> parseIndex(const QString &name, const QByteArray &text)
{
    // Groups of key=value lines; the first value of a key in a group wins.
    QHash<QString, QHash<QString, QString>> groups;
    QString group;
    for (const QByteArray &raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = line.mid(1, line.size() - 2);
            // Creates the group even when no keys follow, so it is still found below; a header
            // seen twice goes on filling the same group.
            groups[group];
            continue;
        }
        const auto eq = line.indexOf(u'=');
        // Drops lines without "=" or with nothing before it, and keys that come before the first
        // group header.
        if (eq <= 0 || group.isEmpty())
            continue;
        QHash<QString, QString> &keys = groups[group];
        const QString key = line.left(eq).trimmed();
        if (!keys.contains(key))
            keys.insert(key, line.mid(eq + 1).trimmed());
    }
    const auto head = groups.constFind(QStringLiteral("Icon Theme"));
    if (head == groups.cend())
        return std::nullopt;

    Theme theme;
    theme.name = name;
    theme.inherits = splitList(head->value(QStringLiteral("Inherits"))).mid(0, maxInherits);
    QStringList listed = splitList(head->value(QStringLiteral("Directories")));
    listed += splitList(head->value(QStringLiteral("ScaledDirectories")));
    // A directory named in both lists is kept once, at its first place; lookupIcon settles ties by
    // this order.
    listed.removeDuplicates();
    for (const QString &path : std::as_const(listed)) {
        // Counts only the directories kept; listed ones without a group or a usable size do not
        // use up the limit.
        if (theme.directories.size() == maxDirectories)
            break;
        const auto it = groups.constFind(path);
        if (it == groups.cend())
            continue; // a directory without its own group has no size
        Directory d;
        d.path = path;
        d.size = toInt(it->value(QStringLiteral("Size")), 0);
        if (d.size <= 0)
            continue;
        d.scale = std::max(1, toInt(it->value(QStringLiteral("Scale")), 1));
        // Without MinSize and MaxSize a scalable directory covers just its own size.
        d.minSize = toInt(it->value(QStringLiteral("MinSize")), d.size);
        d.maxSize = toInt(it->value(QStringLiteral("MaxSize")), d.size);
        d.threshold = toInt(it->value(QStringLiteral("Threshold")), 2);
        // A missing or unknown type is treated as threshold.
        const QString type = it->value(QStringLiteral("Type")).toLower();
        d.type = type == u"fixed"      ? Directory::Type::fixed
                 : type == u"scalable" ? Directory::Type::scalable
                                       : Directory::Type::threshold;
        theme.directories << d;
    }
    return theme;
}

Lookup::Lookup(QStringList baseDirs, QStringList themes) : baseDirs_(std::move(baseDirs))
{
    for (const QString &t : themes) {
        // A theme name is one folder name: nothing that climbs out of the base.
        if (!t.isEmpty() && !t.contains(u'/') && t != u"." && t != u".." && !themes_.contains(t))
            themes_ << t;
    }
    // Goes last unless the caller named it, in which case it keeps the caller's place.
    if (!themes_.contains(QStringLiteral("hicolor")))
        themes_ << QStringLiteral("hicolor");
}

std::optional<QString> Lookup::find(const QString &iconName, int size, int scale)
{
    if (iconName.isEmpty())
        return std::nullopt;
    // An absolute name skips themes, size and the remembered misses, so a file that appears later
    // is found at the next call.
    if (QFileInfo(iconName).isAbsolute())
        return QFileInfo(iconName).isFile() ? std::optional(iconName) : std::nullopt;
    if (iconName.contains(u'/'))
        return std::nullopt; // a relative path is no icon name
    const QString key = iconName + u'\n' + QString::number(size) + u'@' + QString::number(scale);
    if (misses_.contains(key))
        return std::nullopt;
    QStringList names{iconName};
    // The full name comes first because a dot may belong to it; "mail.png" is looked for as
    // mail.png.png and so on, and only then as mail.
    if (hasImageExtension(iconName))
        names << iconName.left(iconName.lastIndexOf(u'.'));
    for (const QString &name : std::as_const(names)) {
        // The themes of a walk that ended without running out of budget
        // were searched in full: another preferred theme that inherits them
        // does not search them again.
        QStringList searched;
        for (const QString &themeName : std::as_const(themes_)) {
            // Each preferred theme starts with a full budget, so a long chain before it cannot
            // starve the next one.
            Budget budget;
            QStringList visited = searched;
            if (auto found = findInTheme(name, size, scale, themeName, visited, budget))
                return found;
            // A budget that just reaches zero counts as spent. The visited list is then dropped,
            // because it may name themes that were searched only in part.
            if (budget.themes > 0 && budget.folders > 0)
                searched = std::move(visited);
        }
    }
    // Bare files are tried only after both spellings of the name have failed in the themes.
    for (const QString &name : std::as_const(names)) {
        if (auto found = fallback(name))
            return found;
    }
    if (misses_.size() >= maxMisses)
        misses_.clear();
    // Only the clearing above forgets a miss, so an icon installed later can stay unfound in this
    // Lookup.
    misses_.insert(key);
    return std::nullopt;
}

// The first base folder whose index parses supplies the whole theme; indexes in later ones are not
// merged in. The pointer belongs to parsed_ and is null when no base has a usable index.
Lookup::Loaded *Lookup::theme(const QString &name)
{
    auto it = parsed_.find(name);
    if (it == parsed_.end()) {
        std::shared_ptr<Loaded> loaded;
        for (const QString &base : std::as_const(baseDirs_)) {
            // Themes are often links into other folders; the reader follows
            // them but reads only a regular file, never a FIFO or a device.
            const auto text = WholeFile::readRegular(base + u'/' + name + QStringLiteral("/index.theme"), maxIndexBytes,
                                                     WholeFile::Overlong::refuse);
            if (!text)
                continue;
            if (auto read = parseIndex(name, *text)) {
                loaded = std::make_shared<Loaded>(Loaded{std::move(*read), {}, {}});
                break;
            }
        }
        if (loaded) {
            // A theme's directories may be spread over several base folders;
            // where it has no folder at all nothing is looked for.
            for (const QString &base : std::as_const(baseDirs_)) {
                const QString folder = base + u'/' + name + u'/';
                if (QFileInfo(folder).isDir())
                    loaded->folders << folder;
            }
            // One slot per directory and folder, at directory * folder count + folder: with 2
            // folders, directory 2 in folder 1 is slot 5. Neither list may change size after this.
            loaded->present.fill(-1, loaded->theme.directories.size() * loaded->folders.size());
        }
        // A null result is stored too, so a theme that is not installed is not searched for again.
        it = parsed_.insert(name, loaded);
    }
    return it->get();
}

// Goes depth first: a parent and its own ancestors are searched before the next parent.
std::optional<QString> Lookup::findInTheme(const QString &name, int size, int scale, const QString &themeName,
                                           QStringList &visited, Budget &budget)
{
    // Inheritance may loop; each theme is searched once per lookup.
    if (visited.contains(themeName) || themeName.contains(u'/'))
        return std::nullopt;
    if (budget.themes <= 0 || budget.folders <= 0)
        return std::nullopt;
    --budget.themes;
    // Marked before the search, so a theme that inherits itself, directly or through others, ends
    // the recursion.
    visited << themeName;
    Loaded *t = theme(themeName);
    if (!t)
        return std::nullopt;
    // Any size found here beats the parents: a 16 px file in this theme is taken over an exact 48
    // px one in a parent.
    if (auto found = lookupIcon(name, size, scale, *t, budget))
        return found;
    for (const QString &parent : t->theme.inherits) {
        if (auto found = findInTheme(name, size, scale, parent, visited, budget))
            return found;
    }
    return std::nullopt;
}

// Does the exact and the nearest-size search in a single pass: an exact hit returns at once, while
// the nearest file so far is held in case none comes.
std::optional<QString> Lookup::lookupIcon(const QString &name, int size, int scale, Loaded &theme, Budget &budget)
{
    std::optional<QString> closest;
    int closestDistance = INT_MAX;
    const qsizetype roots = theme.folders.size();
    for (qsizetype i = 0; i < theme.theme.directories.size(); ++i) {
        const Directory &d = theme.theme.directories.at(i);
        const bool exact = d.matchesSize(size, scale);
        const int distance = exact ? 0 : d.sizeDistance(size, scale);
        // Avoids disk checks for directories that cannot improve the result. For 48 px, a fixed 32
        // that held the icon is 16 away, so a fixed 64, also 16 away, is skipped and the first
        // listed stays.
        if (!exact && distance >= closestDistance)
            continue;
        for (qsizetype r = 0; r < roots; ++r) {
            if (budget.folders <= 0)
                return closest;
            // Charged for remembered folders as well, so the limit bounds the steps of a walk and
            // not just its disk checks.
            --budget.folders;
            const QString folder = theme.folders[r] + d.path + u'/';
            qint8 &present = theme.present[i * roots + r];
            if (present < 0)
                present = isFolder(folder) ? 1 : 0;
            if (!present)
                continue;
            for (const QString &ext : extensions()) {
                const QString file = folder + name + u'.' + ext;
                if (!isFile(file))
                    continue;
                if (exact)
                    return file;
                closest = file;
                closestDistance = distance;
                break;
            }
            if (closest && closestDistance == distance)
                break;
        }
    }
    return closest;
}

// Size plays no part here. Base order decides first; within a base, a name that already has an
// image extension is tried as it stands before extensions are added.
std::optional<QString> Lookup::fallback(const QString &name) const
{
    for (const QString &base : baseDirs_) {
        if (hasImageExtension(name) && QFileInfo(base + u'/' + name).isFile())
            return base + u'/' + name;
        for (const QString &ext : extensions()) {
            const QString file = base + u'/' + name + u'.' + ext;
            if (QFileInfo(file).isFile())
                return file;
        }
    }
    return std::nullopt;
}

} // namespace Platform::IconTheme
