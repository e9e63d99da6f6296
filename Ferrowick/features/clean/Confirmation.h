#pragma once

#include <QString>

// A question asked before something is moved to the Trash: its title, an
// optional message and the title of its one destructive button.
struct Confirmation {
    QString title;
    QString message;
    QString action;
    friend bool operator==(const Confirmation &, const Confirmation &) = default;
};
