#include "Core/OwnPrograms.h"

#include "Core/Text.h"

#include <algorithm>

namespace Core {

namespace {

// The kernel keeps at most 15 bytes of a process's short name.
constexpr qsizetype shortNameLength = 15;

} // namespace

bool OwnPrograms::contains(const ProcessSample &p) const
{
    if (p.pid == pid)
        return true;
    if (!p.path.isEmpty()) {
        // A look at each name beats hashing the path's.
        const QStringView file = Text::lastPathComponentView(p.path);
        return std::any_of(executableNames.cbegin(), executableNames.cend(),
                           [file](const QString &name) { return name == file; });
    }
    // Without a readable executable only the short name is left, cut short
    // as the kernel keeps it.
    return !p.name.isEmpty() && std::any_of(executableNames.cbegin(), executableNames.cend(), [&](const QString &name) {
        return QStringView(name).left(shortNameLength) == p.name;
    });
}

} // namespace Core
