/*
 * Reads a folder's entry names and orders names by the number they end in.
 */
#include "Platform/files/FolderNames.h"

#include <QFile>

#include <dirent.h>

#include <algorithm>
#include <utility>

namespace Platform::FolderNames {

QStringList list(const QString &folder)
{
    QStringList names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name = e->d_name;
        if (name != "." && name != "..")
            names << QFile::decodeName(name);
    }
    ::closedir(dir);
    return names;
}

void sortByNumber(QStringList &names)
{
    const auto split = [](const QString &n) {
        qsizetype i = n.size();
        while (i > 0 && n.at(i - 1).isDigit())
            --i;
        // "card10" gives ("card", 10); a name without trailing digits gets 0, as does a number too
        // large for 64 bits.
        return std::pair(n.left(i), i < n.size() ? n.mid(i).toULongLong() : 0ull);
    };
    std::sort(names.begin(), names.end(), [&](const QString &a, const QString &b) {
        const auto ka = split(a);
        const auto kb = split(b);
        // "card" and "card0" both split to ("card", 0), so the full text decides.
        return ka != kb ? ka < kb : a < b;
    });
}

} // namespace Platform::FolderNames
