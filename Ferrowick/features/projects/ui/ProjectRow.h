#pragma once

#include "Core/ListeningPort.h"
#include "Core/Project.h"

#include <QWidget>

#include <optional>

class QLabel;

// One project in the projects list: whether it runs, its name and command,
// how long it has been idle when that is long, and the port it serves on or
// a warning that another process holds its port. It computes nothing: the
// page hands it every value.
class ProjectRow : public QWidget {
    Q_OBJECT
public:
    ProjectRow(const Core::Project &project, bool running, std::optional<quint16> port,
               std::optional<Core::ListeningPort> clash, std::optional<int> idleDays, QWidget *parent = nullptr);

    // The texts shown, for the page and for tests.
    QString idleText() const;
    QString portText() const; // ":5173", or the clash warning, or empty
    bool showsClash() const { return clash_.has_value(); }

private:
    Core::Project project_;
    bool running_;
    std::optional<quint16> port_;
    std::optional<Core::ListeningPort> clash_;
    std::optional<int> idleDays_;
};
