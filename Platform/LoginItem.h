#pragma once

#include <QString>
#include <optional>

namespace Platform {

// Opening at login through an XDG autostart entry,
// $XDG_CONFIG_HOME/autostart/<app-id>.desktop. The state is always read back
// from the file, never remembered.
class LoginItem {
public:
    LoginItem(QString configHome, QString executable);

    bool isEnabled() const;
    // Nothing on success, else the system's reason.
    std::optional<QString> setEnabled(bool enabled);
    QString filePath() const;

private:
    QString configHome_;
    QString executable_;
};

} // namespace Platform
