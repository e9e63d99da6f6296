#pragma once

#include <QString>
#include <QStringList>

namespace Core {

// The newest lines of a command's output, bounded twice: by a number of
// lines and by the characters they hold together, so a flood of long lines
// costs no more memory than a screenful of short ones would allow. The
// newest line is always kept.
class LogBuffer {
public:
    LogBuffer(qsizetype maxLines, qsizetype maxCharacters) : maxLines_(maxLines), maxCharacters_(maxCharacters) {}

    void append(const QStringList &lines);
    const QStringList &lines() const { return lines_; }
    qsizetype characters() const { return characters_; }

    // Drops the oldest of `lines` beyond the limits; `characters` is their
    // total before and after.
    static void trim(QStringList &lines, qsizetype &characters, qsizetype maxLines, qsizetype maxCharacters);

private:
    qsizetype maxLines_;
    qsizetype maxCharacters_;
    QStringList lines_;
    qsizetype characters_ = 0;
};

} // namespace Core
