/*
 * Adds new lines to a running character total, then drops the oldest until both limits hold or one
 * line is left.
 */
#include "Core/LogBuffer.h"

namespace Core {

void LogBuffer::append(const QStringList &lines)
{
    for (const QString &line : lines)
        characters_ += line.size();
    lines_ += lines;
    trim(lines_, characters_, maxLines_, maxCharacters_);
}

void LogBuffer::trim(QStringList &lines, qsizetype &characters, qsizetype maxLines, qsizetype maxCharacters)
{
    qsizetype drop = 0;
    qsizetype count = lines.size();
    while (count > 1 && (count > maxLines || characters > maxCharacters)) {
        characters -= lines[drop].size();
        ++drop;
        --count;
    }
    // One removal after counting shifts the list once, not once per dropped line.
    if (drop > 0)
        lines.remove(0, drop);
}

} // namespace Core
