#include "Platform/LoginItem.h"

#include "Platform/AppIdentity.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace Platform {

namespace {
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
    QFile f(filePath());
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = f.read(64 * 1024);
    bool sawExec = false;
    for (const QByteArray &raw : text.split('\n')) {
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
    if (!QDir().mkpath(configHome_ + QStringLiteral("/autostart")))
        return QStringLiteral("Could not create the folder %1.").arg(configHome_ + QStringLiteral("/autostart"));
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

} // namespace Platform
