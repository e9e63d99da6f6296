#pragma once

#include "Core/ProcessSample.h"

#include <QString>
#include <QStringList>

namespace Core {

// Ferrowick's own processes: the running application and every copy of the
// programs it ships (the application, the desktop-widget host). None of them
// is ever an orphan, a group to quit or a rule's target.
//
// Programs are known by their executable's file name, not by the folder they
// lie in: an AppImage mounts at a new place on every start, so a widget host
// left running by an earlier start lies beside no executable of ours, and a
// build folder keeps the two programs apart from an installed copy. Taking a
// stranger of the same name for ours only ever spares it.
struct OwnPrograms {
    qint32 pid = 0; // the running application
    // A handful of names, looked at in turn for every process of a pass: a
    // list, which a look at each walks without hashing.
    QStringList executableNames;

    bool contains(const ProcessSample &p) const;
};

} // namespace Core
