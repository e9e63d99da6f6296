#pragma once

#include <QObject>
#include <QString>

// Serves "Check for Updates…". Ferrowick never downloads or runs code of its
// own accord: it says which version is installed and how it is updated,
// which depends on where it was installed: by the system's packages, into
// the user's ~/.local from its source tree, or run where it was built.
class UpdateController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    static QString message();
    // How the copy in `programFolder` (the running program's folder) is
    // updated.
    static QString details(const QString &programFolder, const QString &home);
    void checkForUpdates();
};

// The process-wide update controller, created on first use.
UpdateController &updateController();
