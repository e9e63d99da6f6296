#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace Core {

// Cuts a byte stream into text lines as it arrives. A line ends at LF, VT,
// FF or CR, at CR LF (one break), or at NEL, LINE SEPARATOR and PARAGRAPH
// SEPARATOR; the break is not part of the line and empty lines are dropped.
// Bytes are decoded as UTF-8 with invalid sequences replaced by U+FFFD; a
// character or a break split between two reads is put back together. A line
// longer than `maxLineBytes` is cut there (on a character boundary), so
// output without any break costs bounded memory.
class LineSplitter {
public:
    static constexpr qsizetype maxLineBytes = 64 * 1024;

    // The lines completed by `bytes`, oldest first.
    QStringList feed(QByteArrayView bytes);
    // The end of the stream: the last line without a break, if any.
    QStringList finish();

private:
    void emitLine(QByteArrayView line, QStringList &out) const;

    QByteArray pending_;
    bool skipLineFeed_ = false; // the previous byte was a CR
};

} // namespace Core
