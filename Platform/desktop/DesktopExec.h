#pragma once

#include <QString>
#include <QStringList>

// The Exec= line of a desktop entry turned into the arguments of a program,
// by the rules launchers share: the key file's string escapes (\s \n \t \r
// \\) are undone first, then the quoting (double quotes, inside which a
// backslash escapes " ` $ and \), then the field codes of each argument.
// Nothing here runs a shell or reads a file.
namespace Platform::DesktopExec {

// What the field codes stand for when no files are handed over.
struct Fields {
    QString icon;     // Icon=; %i becomes "--icon" and this, or nothing
    QString name;     // the translated Name=, for %c
    QString location; // the desktop file's path, for %k
};

// The arguments, program first; or why the line cannot be run.
struct Command {
    QStringList arguments;
    QString error; // empty when the line is valid
    bool valid() const { return error.isEmpty(); }
    friend bool operator==(const Command &, const Command &) = default;
};

// `raw` is the value as the key file holds it. A line with an unbalanced
// quote, a reserved character outside quotes, an unknown field code, %F %U
// or %i inside a longer argument, no program or a program name with "=" is
// refused: a launcher must not guess at it.
Command parse(const QString &raw, const Fields &fields);

// The words of a line read leniently (stray characters kept, unknown codes
// and those standing for files dropped) to recognise the program an entry
// starts. Never for running it.
QStringList lenientWords(const QString &raw);

} // namespace Platform::DesktopExec
