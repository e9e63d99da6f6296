#pragma once

#include "Core/Project.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;
class ProjectsStore;

// The sheet in which the user adds a project by hand: a name, a folder, the
// command that starts it and, optionally, its port. "Add" appends a custom
// project in the group "Manual" to the store, which saves it.
class CustomProjectSheet : public QDialog {
    Q_OBJECT
public:
    // Asks for one folder; nothing when the user cancels.
    using FolderChooser = std::function<std::optional<QString>()>;

    CustomProjectSheet(ProjectsStore &store, const QString &home, QWidget *parent = nullptr);
    void setFolderChooser(FolderChooser choose) { choose_ = std::move(choose); }

    QLineEdit *nameField() const { return name_; }
    QLineEdit *folderField() const { return cwd_; }
    QLineEdit *commandField() const { return command_; }
    QLineEdit *portField() const { return port_; }
    QPushButton *addButton() const { return add_; }

    // The port as typed: one or more ASCII digits, optionally after "+" (or
    // "-" for zero), from 0 to 65535; anything else is unreadable.
    static std::optional<quint16> readPort(const QString &text);
    // The project the fields describe.
    Core::Project project() const;

    void chooseFolder();
    void add();

private:
    ProjectsStore &store_;
    QString home_;
    FolderChooser choose_;
    QLineEdit *name_ = nullptr;
    QLineEdit *cwd_ = nullptr;
    QLineEdit *command_ = nullptr;
    QLineEdit *port_ = nullptr;
    QPushButton *add_ = nullptr;
};
