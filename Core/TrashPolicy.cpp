/*
 * Decides whether a path may be moved to the trash. allows() brings the path into a plain lexical
 * form, judges it, then resolves its parent folder and judges the result again; both verdicts must
 * be yes, and whatever cannot be resolved is refused. judge() compares strings only, so it relies
 * on standardized() having run first.
 */
#include "Core/TrashPolicy.h"

#include "Core/CacheCatalog.h"
#include "Core/Text.h"

#include <QFile>
#include <cstdlib>
#include <memory>
#include <sys/stat.h>

namespace Core::TrashPolicy {

namespace {

const QStringList &protectedHomeFolders()
{
    static const QStringList folders{"/documents", "/desktop", "/downloads", "/library",  "/applications",
                                     "/pictures",  "/movies",  "/music",     "/developer"};
    return folders;
}

const QString &keychainsFragment()
{
    static const QString fragment = QStringLiteral("/library/keychains");
    return fragment;
}

// Lexical path standardisation: "~" expanded, empty and "." components
// dropped, ".." resolved in absolute paths (kept in relative ones), no
// trailing "/".
QString standardized(const QString &path, const QString &home)
{
    QString p = path;
    // With home "/home/u", "~/x" becomes "/home/u/x"; "~name" is left as an ordinary component.
    if (p == u"~" || p.startsWith(u"~/"))
        p = home + p.mid(1);
    const bool absolute = p.startsWith(u'/');
    QStringList parts;
    for (const QString &c : p.split(u'/', Qt::SkipEmptyParts)) {
        if (c == u".")
            continue;
        // At the root there is nothing left to remove and ".." is dropped: "/a/../../b" becomes
        // "/b".
        if (c == u".." && absolute) {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(c);
    }
    const QString joined = parts.join(u'/');
    return absolute ? u'/' + joined : joined;
}

bool containsAny(const QString &key, const QStringList &fragments)
{
    for (const QString &f : fragments) {
        if (key.contains(Text::lowercased(f)))
            return true;
    }
    return false;
}

bool equalsAny(const QString &key, const QStringList &folders)
{
    for (const QString &f : folders) {
        if (key == Text::lowercased(f))
            return true;
    }
    return false;
}

// One judgement of an already standardised path.
bool judge(const QString &p, const QString &home, bool strict, const LinuxExtras &extras)
{
    if (p.contains(u"/../"))
        return false;
    // The added slash keeps "/home/u2" from counting as inside "/home/u".
    const bool underHome = p.startsWith(home + u'/');
    if (!underHome) {
        const bool inApplications = p.startsWith(u"/Applications/") && p.split(u'/', Qt::SkipEmptyParts).size() >= 2;
        if (!inApplications)
            return false;
    }
    if (p == home)
        return false;
    // The key keeps its leading slash, so "/home/u/Documents" becomes "/documents", the form the
    // folder lists use. Those are compared whole: the folder itself is refused, a file in it is
    // not.
    const QString key = Text::lowercased(underHome ? p.mid(home.size()) : p);
    if (underHome && (equalsAny(key, protectedHomeFolders()) || equalsAny(key, extras.protectedFolders)))
        return false;
    // A substring test, so everything below such a folder is refused as well.
    if (key.contains(keychainsFragment()) || containsAny(key, extras.keychainFolders))
        return false;
    return !strict || CacheCatalog::isSafe(key);
}

bool usableHome(const QString &home) { return !home.isEmpty() && home.startsWith(u'/') && home != u"/"; }

} // namespace

LinuxExtras LinuxExtras::withUserFolders(const QStringList &userFolders, const QString &home)
{
    LinuxExtras extras;
    if (!usableHome(home))
        return extras;
    for (const QString &folder : userFolders) {
        const QString p = standardized(folder, home);
        // The home itself and folders outside it are skipped. The rest are stored relative to the
        // home in their own case; equalsAny() lowers them when comparing.
        if (p.startsWith(home + u'/') && !extras.protectedFolders.contains(p.mid(home.size())))
            extras.protectedFolders.append(p.mid(home.size()));
    }
    return extras;
}

std::optional<QString> resolveFolder(const QString &folder)
{
    // A NUL would end the native string early, and a different folder would be resolved.
    if (folder.isEmpty() || folder.contains(QChar(0)))
        return std::nullopt;
    const QByteArray native = QFile::encodeName(folder);
    // Given a null buffer, realpath allocates the result with malloc, hence free as the deleter.
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(native.constData(), nullptr), &std::free);
    struct stat st {};
    if (!real || ::stat(real.get(), &st) != 0 || !S_ISDIR(st.st_mode))
        return std::nullopt;
    return QFile::decodeName(real.get());
}

bool allows(const QString &path, const QString &home, bool strict, const LinuxExtras &extras,
            const FolderResolver &resolve)
{
    if (!usableHome(home) || !resolve)
        return false;
    // The second judgement compares resolved paths, so it needs the resolved home: if "/home" is
    // itself a link, nothing resolved would begin with the home as written.
    const std::optional<QString> realHome = resolve(home);
    if (!realHome || !usableHome(*realHome))
        return false;

    const QString p = standardized(path, home);
    if (!judge(p, home, strict, extras))
        return false;

    // The same path once its folder's symbolic links are resolved: a link
    // must not lead the move into a protected folder or out of the home. The
    // last component stays as written, so a link itself is what moves.
    const qsizetype slash = p.lastIndexOf(u'/');
    const std::optional<QString> realParent = resolve(slash == 0 ? QStringLiteral("/") : p.left(slash));
    if (!realParent)
        return false;
    // A root parent is dropped to avoid a double slash. If "/home/u/x" links to "/home/u", then
    // "/home/u/x/Documents" passes the first judgement but becomes "/home/u/Documents" here and is
    // refused.
    const QString resolved = (*realParent == u"/" ? QString() : *realParent) + p.mid(slash);
    return judge(standardized(resolved, *realHome), *realHome, strict, extras);
}

} // namespace Core::TrashPolicy
