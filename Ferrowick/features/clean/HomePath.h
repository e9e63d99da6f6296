#pragma once

#include <QString>

// Paths as the cleaner's lists show them: "~" stands for the home folder, but
// only for the home folder itself or what lies below it. A path that merely
// contains the home's spelling elsewhere ("/backup/home/ann/x"), or a sibling
// that shares its prefix ("/home/ann2"), is shown as it is.
QString abbreviatingHome(const QString &path, const QString &home);
