#pragma once

#include "Ferrowick/features/clean/Confirmation.h"
#include "Ferrowick/ui/CannotOpen.h"
#include "Platform/desktop/FileManager.h"

#include <QDBusConnection>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QWidget;

// What the clean pages do outside the window. The pages ask through these,
// so tests answer the confirmations and record the rest without opening a
// dialog, a file manager or a browser.
struct CleanActions {
    // Shows the confirmation over `page`; calls `answer` once, later, with
    // whether the destructive button was chosen.
    std::function<void(QWidget *page, const Confirmation &question, std::function<void(bool confirmed)> answer)>
        confirm;
    // Selects a file or folder in a file-manager window.
    std::function<void(const QString &path)> reveal;
    // Opens a folder itself in the file manager.
    std::function<void(const QString &folder)> openFolder;
    // Opens the user's Trash.
    std::function<void()> openTrash;
    // Whether an application with this bundle identifier runs now.
    std::function<bool(const QString &bundleID)> isRunning;
    // Asks for a file or folder (start folder, message); empty when cancelled.
    std::function<QString(QWidget *page, const QString &start, const QString &message, bool folders)> choose;

    // Told, possibly later, when nothing could open what reveal, openFolder
    // or openTrash was asked to show: a sentence and the path. The page that
    // shows these actions sets it; every copy of the actions shares it.
    using CannotOpen = std::function<void(const QString &sentence, const QString &path)>;
    std::shared_ptr<CannotOpen> cannotOpen = std::make_shared<CannotOpen>();

    // The desktop's own: a window-modal message box, the file manager (on
    // `bus`, else folders opened through `open`), the file dialog.
    static CleanActions system(const QDBusConnection &bus = QDBusConnection::sessionBus(),
                               Platform::FileManager::Opener open = Platform::FileManager::defaultOpener());
};

// "item" for one, "items" for any other count.
QString itemWord(qsizetype count);
