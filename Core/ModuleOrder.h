#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <variant>

namespace Core {

// One module as the order sees it: its name and the names of the modules
// whose parts it reads, which must be built before it.
struct ModuleNode {
    QString name;
    QStringList reads;
};

// Why no order exists, in words fit for the log of a failed start.
struct ModuleOrderError {
    QString message;
    bool operator==(const ModuleOrderError &) const = default;
};

// The positions of `modules` in an order where each comes after every module
// it reads. Among the modules ready at a step the one listed first goes
// first, so a list already in order keeps it. A name listed twice, a module
// that reads one nobody lists, and a circle of reads are errors.
std::variant<QList<qsizetype>, ModuleOrderError> moduleOrder(const QList<ModuleNode> &modules);

} // namespace Core
