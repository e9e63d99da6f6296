#pragma once

#include "Platform/files/Paths.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// Finds the file of a named icon the way desktop icon themes are laid out:
// `<base>/<theme>/<subdir>/<name>.{png,svg,xpm}`, the subdirectories and
// their sizes listed in the theme's index.theme, a theme falling back to the
// themes it inherits and at last to "hicolor", then to a bare file in a base
// folder (the pixmaps folder). Reads files; use it off the GUI thread.
namespace Platform::IconTheme {

// Where themes live, in lookup order: ~/.icons, <data home>/icons,
// <data dir>/icons for each data dir, /usr/share/pixmaps.
QStringList baseDirs(const Paths &paths);

// One subdirectory of a theme as its index.theme describes it.
struct Directory {
    enum class Type { fixed, scalable, threshold };
    QString path; // relative to the theme folder
    int size = 0;
    int scale = 1;
    int minSize = 0;
    int maxSize = 0;
    int threshold = 2;
    Type type = Type::threshold;

    bool matchesSize(int iconSize, int iconScale) const;
    int sizeDistance(int iconSize, int iconScale) const;
};

struct Theme {
    QString name;
    QStringList inherits;
    QList<Directory> directories;
};

// Every look-up visits each directory of a theme, so a theme keeps at most
// this many of them (hicolor, the largest, lists 650) and of parents.
inline constexpr qsizetype maxDirectories = 4096;
inline constexpr qsizetype maxInherits = 16;

// A look-up walks each preferred theme and the themes it inherits (hicolor
// is one walk of its own, so it is always reached). A walk visits at most
// this many themes and checks at most this many of their folders, one
// folder being a theme directory in one base folder: an ordinary chain is a
// few themes and a few thousand folders, and however long or wide a chain
// of themes is, a look-up ends soon.
inline constexpr qsizetype maxThemesPerWalk = 32;
inline constexpr qsizetype maxFoldersPerWalk = 16384;

// The [Icon Theme] group's Inherits and Directories (and ScaledDirectories),
// with each listed directory's Size, Scale, Type, MinSize, MaxSize and
// Threshold, the first `maxDirectories` and `maxInherits` of them; nothing
// for a text without an [Icon Theme] group.
std::optional<Theme> parseIndex(const QString &name, const QByteArray &text);

// Looks icons up in `themes` (preferred first) under `baseDirs`. Keeps the
// themes it has read, and the names it found nowhere, so a missing icon
// asked for again costs nothing; not safe to share between threads.
class Lookup {
public:
    Lookup(QStringList baseDirs, QStringList themes);

    // The file for an icon name at a size in pixels: an absolute name is
    // taken as the file itself when it exists; a name with an image
    // extension is also tried without it.
    std::optional<QString> find(const QString &iconName, int size, int scale = 1);

    const QStringList &themes() const { return themes_; }

private:
    // A theme as read, with the folders that hold it: its directories are
    // looked for in those base folders only. Whether each directory is there
    // in each of them is learnt once: most directories an index lists are
    // missing, and each costs one look instead of one per icon asked for.
    struct Loaded {
        Theme theme;
        QStringList folders;
        QList<qint8> present; // directory × folder: -1 not looked at yet
    };
    // What one walk may still spend.
    struct Budget {
        qsizetype themes = maxThemesPerWalk;
        qsizetype folders = maxFoldersPerWalk;
    };

    Loaded *theme(const QString &name);
    std::optional<QString> findInTheme(const QString &name, int size, int scale, const QString &themeName,
                                       QStringList &visited, Budget &budget);
    std::optional<QString> lookupIcon(const QString &name, int size, int scale, Loaded &theme, Budget &budget);
    std::optional<QString> fallback(const QString &name) const;

    QStringList baseDirs_;
    QStringList themes_;
    // Held apart, so a theme stays in place while its parents are read.
    QHash<QString, std::shared_ptr<Loaded>> parsed_;
    QSet<QString> misses_; // name, size and scale of icons found nowhere
};

} // namespace Platform::IconTheme
