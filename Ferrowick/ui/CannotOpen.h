#pragma once

#include "Ferrowick/services/LinkOpener.h"
#include "Platform/desktop/FileManager.h"

#include <QDBusConnection>
#include <QString>

class QMessageBox;
class QWidget;

// The desktop's own opener of links.
LinkOpener desktopLinkOpener();

// Tells, over `page`, that nothing could open `target`: a window-modal
// warning with the sentence and the link or path beneath it, selectable so
// the user can copy it and open it some other way. Returns the box, which
// deletes itself when closed.
QMessageBox *tellCannotOpen(QWidget *page, const QString &sentence, const QString &target);

// Opens `url` through `open`; when nothing opened it (no program, or one
// that failed), says so over `page` (if it still exists) with the link.
void openLink(QWidget *page, const QString &url, const LinkOpener &open);

// Shows `path` in the file manager for `page`: the item selected, or with
// `asFolder` the folder itself. When nothing could open it, says so over the
// page (if it still exists) with the path to copy. `open` is the fallback
// that opens a folder without a file manager; tests pass one that refuses.
void showInFileManager(QWidget *page, const QString &path, bool asFolder,
                       Platform::FileManager::Opener open = Platform::FileManager::defaultOpener(),
                       const QDBusConnection &bus = QDBusConnection::sessionBus());
