#include "Ferrowick/features/clean/ui/CleanActions.h"

#include "Core/Text.h"
#include "Platform/desktop/FileManager.h"
#include "Platform/files/Paths.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Window-modal and answered asynchronously. The destructive button carries
// the destructive role, so the style places and marks it as such whatever
// order the desktop lays buttons out in; Cancel is the default, so Return
// never moves anything by accident.
void askWithMessageBox(QWidget *page, const Confirmation &q, std::function<void(bool)> answer)
{
    auto *box = new QMessageBox(page ? page->window() : nullptr);
    box->setIcon(QMessageBox::Warning);
    box->setText(q.title);
    box->setInformativeText(q.message);
    // "Quit & Move to Trash" means an ampersand, not a mnemonic.
    QPushButton *act = box->addButton(Core::Text::literalMnemonic(q.action), QMessageBox::DestructiveRole);
    box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(QMessageBox::Cancel);
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, act, answer = std::move(answer)] { answer(box->clickedButton() == act); });
    box->open();
}

} // namespace

CleanActions CleanActions::system(const QDBusConnection &bus, Platform::FileManager::Opener open)
{
    CleanActions a;
    a.confirm = askWithMessageBox;
    // Told on the page's behalf when the request comes to nothing.
    auto sayIfNotShown = [sink = a.cannotOpen](const QString &path) {
        return [sink, path](Platform::FileManager::Shown shown) {
            if (shown == Platform::FileManager::Shown::notOpened && *sink)
                (*sink)(noFileManagerSentence, path);
        };
    };
    a.reveal = [bus, open, sayIfNotShown](const QString &path) {
        Platform::FileManager::showItems({path}, bus, open, sayIfNotShown(path));
    };
    a.openFolder = [bus, open, sayIfNotShown](const QString &folder) {
        Platform::FileManager::showFolders({folder}, bus, open, sayIfNotShown(folder));
    };
    a.openTrash = [open, sink = a.cannotOpen] {
        // The file manager's own view of the Trash where it has one, else
        // the folder that holds the trashed files.
        open(QUrl(QStringLiteral("trash:///")), [open, sink](bool opened) {
            if (opened)
                return;
            const QString files = Platform::Paths::fromEnvironment().dataHome + QStringLiteral("/Trash/files");
            open(QUrl::fromLocalFile(files), [sink, files](bool filesOpened) {
                if (!filesOpened && *sink)
                    (*sink)(noFileManagerSentence, files);
            });
        });
    };
    a.choose = [](QWidget *page, const QString &start, const QString &message, bool folders) {
        return folders ? QFileDialog::getExistingDirectory(page, message, start)
                       : QFileDialog::getOpenFileName(page, message, start);
    };
    return a;
}

QString itemWord(qsizetype count) { return count == 1 ? QStringLiteral("item") : QStringLiteral("items"); }
