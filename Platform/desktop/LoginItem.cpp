#include "Platform/desktop/LoginItem.h"

#include "Platform/base/UniqueFd.h"
#include "Platform/desktop/AppIdentity.h"
#include "Platform/desktop/DesktopApps.h"
#include "Platform/files/PrivateFiles.h"
#include "Platform/files/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <variant>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {
// Our entries are a few hundred bytes; the reads go through the bounded
// reader, which also refuses a FIFO or a device planted at the path.
constexpr qsizetype maxEntryBytes = 64 * 1024;

// Quotes an Exec= argument so spaces and quotes in the path survive.
QString quoteExecArgument(const QString &arg)
{
    QString out = QStringLiteral("\"");
    for (QChar c : arg) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            out += u'\\';
        if (c == u'%')
            out += u'%';
        out += c;
    }
    out += u'"';
    // The whole value is a desktop-file string, whose own escape is "\\".
    out.replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    return out;
}
// Creates a folder and its missing parents; 0 or the errno of the failure.
int makeFolders(const QString &path)
{
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    QString current;
    for (const QString &part : parts) {
        current += u'/' + part;
        const QByteArray native = QFile::encodeName(current);
        if (::mkdir(native.constData(), 0700) == 0 || errno == EEXIST) {
            struct stat st {};
            if (::stat(native.constData(), &st) != 0)
                return errno;
            if (!S_ISDIR(st.st_mode))
                return ENOTDIR;
            continue;
        }
        return errno;
    }
    return 0;
}

} // namespace

LoginItem::LoginItem(QString configHome, QString executable)
    : configHome_(std::move(configHome)), executable_(std::move(executable))
{
}

QString LoginItem::filePath() const
{
    return configHome_ + QStringLiteral("/autostart/") + AppIdentity::appId() + QStringLiteral(".desktop");
}

bool LoginItem::isEnabled() const
{
    const auto text = WholeFile::readRegular(filePath(), maxEntryBytes, WholeFile::Overlong::refuse);
    if (!text)
        return false;
    bool sawExec = false;
    for (const QByteArray &raw : text->split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")
            return false;
        if (line.startsWith("Exec="))
            sawExec = true;
    }
    return sawExec;
}

namespace {

// The entry exactly as we write it, with `exec` as its Exec= value.
QString entryText(const QString &exec, bool enabled)
{
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Ferrowick\n");
    text += QStringLiteral("Exec=") + exec + u'\n';
    text += QStringLiteral("Icon=") + AppIdentity::appId() + u'\n';
    text += QStringLiteral("X-GNOME-Autostart-enabled=") +
            (enabled ? QStringLiteral("true") : QStringLiteral("false")) + u'\n';
    if (!enabled)
        text += QStringLiteral("Hidden=true\n");
    return text;
}

// Whether `text` is an entry as we write it, for whichever program it starts
// (another build of ours may have written it).
bool isOurEntry(const QByteArray &text)
{
    const QString s = QString::fromUtf8(text);
    for (const QString &line : s.split(u'\n')) {
        if (line.startsWith(QLatin1String("Exec=")))
            return s == entryText(line.mid(5), true) || s == entryText(line.mid(5), false);
    }
    return false;
}

enum class Removal { removed, absent, notOurs };

// Removes the entry only when it is the file we wrote, unchanged: the file is
// opened without following a link, and unlinked only while its name still
// names the file that was read. An entry the user edited is theirs.
std::variant<Removal, int> removeOwnEntry(const QString &folder, const QString &name)
{
    const UniqueFd dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return errno == ENOENT ? std::variant<Removal, int>(Removal::absent) : errno;
    const QByteArray file = QFile::encodeName(name);
    const UniqueFd fd(::openat(dir.get(), file.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd)
        return errno == ENOENT ? std::variant<Removal, int>(Removal::absent) : Removal::notOurs;
    constexpr qint64 kMaxBytes = 64 * 1024; // ours is a few hundred bytes
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxBytes)
        return Removal::notOurs;
    QByteArray text(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd.get(), text.data() + got, size_t(text.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    if (got != text.size() || !isOurEntry(text))
        return Removal::notOurs;
    struct stat named {};
    if (::fstatat(dir.get(), file.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != st.st_dev ||
        named.st_ino != st.st_ino)
        return Removal::notOurs;
    if (::unlinkat(dir.get(), file.constData(), 0) != 0 && errno != ENOENT)
        return errno;
    return Removal::removed;
}

} // namespace

std::optional<QString> LoginItem::setEnabled(bool enabled)
{
    if (!enabled) {
        // Our own entry goes, so no disabled copy of it is left to list; an
        // entry the user changed is only switched off, below.
        const auto removal = removeOwnEntry(configHome_ + QStringLiteral("/autostart"),
                                            AppIdentity::appId() + QStringLiteral(".desktop"));
        if (const int *error = std::get_if<int>(&removal))
            return QString::fromLocal8Bit(::strerror(*error)); // the system's own words
        if (std::get<Removal>(removal) != Removal::notOurs)
            return std::nullopt;
    }
    if (const int error = makeFolders(configHome_ + QStringLiteral("/autostart")))
        return QString::fromLocal8Bit(::strerror(error)); // the system's own words
    // Turning off an entry that is not ours as written marks it hidden, which
    // the autostart rules read as disabled.
    const QString text = entryText(quoteExecArgument(executable_), enabled);
    // Replaced by rename, so a link planted at the entry is replaced rather
    // than written through.
    if (!PrivateFiles::writeAtomically(filePath(), text.toUtf8()))
        return QString::fromLocal8Bit(::strerror(errno)); // the system's own words
    return std::nullopt;
}

QString LoginItem::installedProgram(const QStringList &dataDirs, const QString &running)
{
    const QString id = AppIdentity::appId();
    for (const QString &dir : dataDirs) {
        const auto text =
            WholeFile::readRegular(dir + QStringLiteral("/applications/") + id + QStringLiteral(".desktop"),
                                   maxEntryBytes, WholeFile::Overlong::refuse);
        if (!text)
            continue;
        const auto entry = DesktopApps::parseEntry(id, *text, {});
        if (!entry || !entry->executable.startsWith(u'/'))
            continue;
        const QFileInfo program(entry->executable);
        if (program.isFile() && program.isExecutable())
            return entry->executable;
    }
    return running;
}

} // namespace Platform
