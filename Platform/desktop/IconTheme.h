#pragma once

#include "Platform/files/Paths.h"

#include <QHash>
#include <QString>
#include <QStringList>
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

// The [Icon Theme] group's Inherits and Directories (and ScaledDirectories),
// with each listed directory's Size, Scale, Type, MinSize, MaxSize and
// Threshold, the first `maxDirectories` and `maxInherits` of them; nothing
// for a text without an [Icon Theme] group.
std::optional<Theme> parseIndex(const QString &name, const QByteArray &text);

// Looks icons up in `themes` (preferred first) under `baseDirs`. Keeps the
// themes it has read; not safe to share between threads.
class Lookup {
public:
    Lookup(QStringList baseDirs, QStringList themes);

    // The file for an icon name at a size in pixels: an absolute name is
    // taken as the file itself when it exists; a name with an image
    // extension is also tried without it.
    std::optional<QString> find(const QString &iconName, int size, int scale = 1);

    const QStringList &themes() const { return themes_; }

private:
    const Theme *theme(const QString &name);
    std::optional<QString> findInTheme(const QString &name, int size, int scale, const QString &themeName,
                                       QStringList &visited);
    std::optional<QString> lookupIcon(const QString &name, int size, int scale, const Theme &theme);
    std::optional<QString> fallback(const QString &name) const;

    QStringList baseDirs_;
    QStringList themes_;
    QHash<QString, std::optional<Theme>> parsed_;
};

} // namespace Platform::IconTheme
