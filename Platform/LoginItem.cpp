#include "Platform/LoginItem.h"

#include "Platform/AppIdentity.h"
#include "Platform/DesktopApps.h"
#include "Platform/WholeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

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

std::optional<QString> LoginItem::setEnabled(bool enabled)
{
    if (const int error = makeFolders(configHome_ + QStringLiteral("/autostart")))
        return QString::fromLocal8Bit(::strerror(error)); // the system's own words
    // Turning it off marks the entry hidden, which the autostart rules read as
    // disabled; the file itself is kept.
    QString text = QStringLiteral("[Desktop Entry]\nType=Application\nName=Ferrowick\n");
    text += QStringLiteral("Exec=") + quoteExecArgument(executable_) + u'\n';
    text += QStringLiteral("Icon=") + AppIdentity::appId() + u'\n';
    text += QStringLiteral("X-GNOME-Autostart-enabled=") + (enabled ? QStringLiteral("true") : QStringLiteral("false")) +
            u'\n';
    if (!enabled)
        text += QStringLiteral("Hidden=true\n");
    QSaveFile f(filePath());
    if (!f.open(QIODevice::WriteOnly))
        return f.errorString();
    f.write(text.toUtf8());
    if (!f.commit())
        return f.errorString();
    return std::nullopt;
}

QString LoginItem::installedProgram(const QStringList &dataDirs, const QString &running)
{
    const QString id = AppIdentity::appId();
    for (const QString &dir : dataDirs) {
        const auto text = WholeFile::readRegular(dir + QStringLiteral("/applications/") + id + QStringLiteral(".desktop"),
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
