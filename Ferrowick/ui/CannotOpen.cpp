/*
 * Opens links and file locations through openers passed in, and reports a failure in a message box
 * over the page. The outcome comes back through a callback, which may run after the page has gone,
 * so it holds the page weakly and its own copy of the target.
 */
#include "Ferrowick/ui/CannotOpen.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>

LinkOpener desktopLinkOpener() { return Platform::DesktopOpen::system(); }

// Returns without waiting for an answer; the box deletes itself when closed, so the pointer must
// not be kept beyond that.
QMessageBox *tellCannotOpen(QWidget *page, const QString &sentence, const QString &target)
{
    auto *box = new QMessageBox(QMessageBox::Warning, sentence, sentence, QMessageBox::Ok, page);
    box->setObjectName(QStringLiteral("cannotOpen"));
    box->setTextFormat(Qt::PlainText);
    // Creates the label looked up below, so it has to come first.
    box->setInformativeText(target);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // A link or path is plain text to copy, never markup or a link to follow.
    if (auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"))) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
        label->setText(target);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    }
    box->open();
    return box;
}

void openLink(QWidget *page, const QString &url, const LinkOpener &open)
{
    const auto done = [page = QPointer<QWidget>(page), url](bool opened) {
        if (!opened && page)
            tellCannotOpen(page, noLinkOpenerSentence, url);
    };
    // With no opener the failure is reported at once, before this returns.
    if (open)
        open(QUrl(url), done);
    else
        done(false);
}

void showInFileManager(QWidget *page, const QString &path, bool asFolder, Platform::FileManager::Opener open,
                       const QDBusConnection &bus)
{
    using Platform::FileManager::Shown;
    auto done = [page = QPointer<QWidget>(page), path](Shown shown) {
        // Only notOpened brings up the box; other outcomes stay silent.
        if (shown == Shown::notOpened && page)
            tellCannotOpen(page, noFileManagerSentence, path);
    };
    if (asFolder)
        Platform::FileManager::showFolders({path}, bus, std::move(open), done);
    else
        Platform::FileManager::showItems({path}, bus, std::move(open), done);
}
