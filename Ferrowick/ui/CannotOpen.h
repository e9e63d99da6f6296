#pragma once

#include <QString>
#include <QUrl>
#include <functional>

class QMessageBox;
class QWidget;

// Opens a link with the program the desktop chose for it; false when there
// is none. Pages take one so tests can stand in for the desktop.
using LinkOpener = std::function<bool(const QUrl &)>;
LinkOpener desktopLinkOpener();

// What a page says when nothing can open a link or a folder.
inline const QString noLinkOpenerSentence = QStringLiteral("No program is set up to open links.");
inline const QString noFileManagerSentence = QStringLiteral("No file manager is set up to open folders.");

// Tells, over `page`, that nothing could open `target`: a window-modal
// warning with the sentence and the link or path beneath it, selectable so
// the user can copy it and open it some other way. Returns the box, which
// deletes itself when closed.
QMessageBox *tellCannotOpen(QWidget *page, const QString &sentence, const QString &target);
