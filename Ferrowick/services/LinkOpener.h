#pragma once

#include <QString>
#include <QUrl>
#include <functional>

// Opens a link with the program the desktop chose for it; false when there
// is none. Pages and stores take one so tests can stand in for the desktop.
using LinkOpener = std::function<bool(const QUrl &)>;

// What the application says when nothing can open a link or a folder.
inline const QString noLinkOpenerSentence = QStringLiteral("No program is set up to open links.");
inline const QString noFileManagerSentence = QStringLiteral("No file manager is set up to open folders.");
