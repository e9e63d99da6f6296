/*
 * Answers a request for updates with text alone: the folder of the running program is compared
 * with two known install places, the advice that fits is chosen, and a message box shows it below
 * the installed version.
 */
#include "Ferrowick/app/UpdateController.h"

#include "Platform/desktop/AppIdentity.h"

#include <QCoreApplication>
#include <QDir>
#include <QMessageBox>

QString UpdateController::message()
{
    return QStringLiteral("Ferrowick %1 is installed.").arg(Platform::AppIdentity::version());
}

QString UpdateController::details(const QString &programFolder, const QString &home)
{
    // Cleaned as text, so "/usr/bin/" equals "/usr/bin"; symbolic links are not followed.
    const QString folder = QDir::cleanPath(programFolder);
    if (folder == u"/usr/bin") // where the system's packages put programs
        return QStringLiteral("Updates come through your system's package manager.");
    // An empty, relative or root home never matches, and the copy falls through to the general
    // advice at the end.
    const bool homeKnown = QDir::isAbsolutePath(home) && QDir::cleanPath(home) != u"/";
    if (homeKnown && folder == QDir::cleanPath(home) + QStringLiteral("/.local/bin"))
        return QStringLiteral("This copy was built from its source tree and installed into ~/.local. To update it, "
                              "bring the source tree up to date (for example with git pull) and run scripts/run "
                              "there again.");
    return QStringLiteral("This copy was built from its source tree. To update it, bring the source tree up to "
                          "date and build and install it again.");
}

void UpdateController::checkForUpdates()
{
    auto *box =
        new QMessageBox(QMessageBox::Information, QStringLiteral("Check for Updates"), message(), QMessageBox::Ok);
    box->setInformativeText(details(QCoreApplication::applicationDirPath(), QDir::homePath()));
    // The box has no parent and show() returns at once, so it outlives this call and frees itself
    // when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

UpdateController &updateController()
{
    static UpdateController *controller = new UpdateController; // lives as long as the process
    return *controller;
}
