#pragma once

#include "Platform/desktop/DesktopOpen.h"

#include <QString>

// Opens a link with the program the desktop chose for it and tells, later,
// whether it did. Pages and stores take one so tests can stand in for the
// desktop.
using LinkOpener = Platform::DesktopOpen::Opener;

// What the application says when nothing can open a link or a folder.
inline const QString noLinkOpenerSentence = QStringLiteral("No program is set up to open links.");
inline const QString noFileManagerSentence = QStringLiteral("No file manager is set up to open folders.");
