#pragma once

#include <QString>
#include <QStringList>

namespace Platform {

// The names in a folder of procfs or sysfs, where a folder such as
// class/drm or block holds one entry per device.
namespace FolderNames {

// Entry names of `folder`, "." and ".." left out; empty when it cannot be read.
QStringList list(const QString &folder);

// "card2" before "card10": the text before the trailing number, then the number.
void sortByNumber(QStringList &names);

} // namespace FolderNames
} // namespace Platform
