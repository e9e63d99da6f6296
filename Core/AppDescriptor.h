#pragma once

#include <QString>
#include <optional>

namespace Core {

// One running GUI application as the desktop reports it.
struct AppDescriptor {
    qint32 pid = 0;
    std::optional<QString> bundleID;
    // The application's display name.
    QString name;
    std::optional<QString> bundlePath;
    bool isActive = false;

    qint32 id() const { return pid; }

    friend bool operator==(const AppDescriptor &, const AppDescriptor &) = default;
};

size_t qHash(const AppDescriptor &a, size_t seed = 0) noexcept;

} // namespace Core
