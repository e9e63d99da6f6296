#pragma once

#include <QString>
#include <functional>

// One action of the command palette. The action holds what it needs; a
// command lives as long as the list it came in.
struct PaletteCommand {
    QString id;
    QString title;
    QString subtitle;
    QString symbol;
    QString group;
    bool destructive = false;
    std::function<void()> perform;

    // What the palette's search reads.
    QString searchText() const { return title + u' ' + subtitle + u' ' + group; }
};
