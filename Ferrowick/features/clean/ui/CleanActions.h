#pragma once

#include <QString>
#include <QUrl>
#include <functional>

class QWidget;

// A question asked before something is moved to the Trash: its title, an
// optional message and the title of its one destructive button.
struct Confirmation {
    QString title;
    QString message;
    QString action;
    friend bool operator==(const Confirmation &, const Confirmation &) = default;
};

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

    // The desktop's own: a window-modal message box, the file manager, the
    // file dialog.
    static CleanActions system();
};

// "item" for one, "items" for any other count.
QString itemWord(qsizetype count);
