#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace Platform {

// Opening at login through an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/<app-id>.desktop. The state is always read back
// from the file, never remembered.
class LoginItem {
public:
    LoginItem(QString configHome, QString executable);

    bool isEnabled() const;
    // Nothing on success, else the system's reason. Turning off removes the
    // entry we wrote; one the user changed is kept and marked hidden.
    std::optional<QString> setEnabled(bool enabled);
    QString filePath() const;

    // The program the installed desktop entry starts (the first entry of our
    // id found in `dataDirs`, the user's own folder first), so the autostart
    // entry outlives a build tree; `running` when nothing usable is installed.
    static QString installedProgram(const QStringList &dataDirs, const QString &running);

private:
    QString configHome_;
    QString executable_;
};

} // namespace Platform
