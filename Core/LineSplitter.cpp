#include "Core/LineSplitter.h"

namespace Core {

namespace {

bool isContinuation(char c) { return (uchar(c) & 0xC0) == 0x80; }

// Where to cut a run of bytes at most `limit` long without splitting a
// character: before the lead byte of a sequence that the cut would break.
qsizetype cutPoint(QByteArrayView bytes, qsizetype limit)
{
    qsizetype cut = limit;
    while (cut > limit - 3 && cut > 0 && isContinuation(bytes[cut]))
        --cut;
    return cut > 0 && !isContinuation(bytes[cut]) ? cut : limit;
}

} // namespace

void LineSplitter::emitLine(QByteArrayView line, QStringList &out) const
{
    while (line.size() > maxLineBytes) {
        const qsizetype cut = cutPoint(line, maxLineBytes);
        out.append(QString::fromUtf8(line.first(cut)));
        line = line.sliced(cut);
    }
    if (!line.isEmpty())
        out.append(QString::fromUtf8(line));
}

QStringList LineSplitter::feed(QByteArrayView bytes)
{
    QStringList out;
    const char *data = bytes.data();
    const qsizetype size = bytes.size();
    qsizetype start = 0;

    // Ends the current line at `end` (exclusive) after dropping `trim` bytes
    // of a multi-byte break, which may have begun in an earlier read.
    auto finishLine = [&](qsizetype end, qsizetype trim) {
        if (pending_.isEmpty()) {
            emitLine(QByteArrayView(data + start, end - start - trim), out);
        } else {
            pending_.append(data + start, end - start);
            pending_.chop(trim);
            emitLine(pending_, out);
            pending_.clear();
        }
    };
    // The bytes of the current line just before position i, reaching back
    // into `pending_`.
    auto byteBefore = [&](qsizetype i, qsizetype back) -> int {
        const qsizetype at = i - back;
        if (at >= start)
            return uchar(data[at]);
        const qsizetype inPending = pending_.size() - (start - at);
        return inPending >= 0 ? uchar(pending_[inPending]) : -1;
    };

    for (qsizetype i = 0; i < size; ++i) {
        const uchar c = uchar(data[i]);
        if (skipLineFeed_) {
            skipLineFeed_ = false;
            if (c == '\n') {
                start = i + 1;
                continue;
            }
        }
        if (c >= '\n' && c <= '\r') {
            finishLine(i, 0);
            start = i + 1;
            skipLineFeed_ = c == '\r';
        } else if (c == 0x85 && byteBefore(i, 1) == 0xC2) {
            finishLine(i, 1);
            start = i + 1;
        } else if ((c == 0xA8 || c == 0xA9) && byteBefore(i, 1) == 0x80 && byteBefore(i, 2) == 0xE2) {
            finishLine(i, 2);
            start = i + 1;
        }
    }
    pending_.append(data + start, size - start);
    // Without a break, keep at most one capped line waiting.
    while (pending_.size() > maxLineBytes) {
        const qsizetype cut = cutPoint(pending_, maxLineBytes);
        out.append(QString::fromUtf8(QByteArrayView(pending_).first(cut)));
        pending_.remove(0, cut);
    }
    return out;
}

QStringList LineSplitter::finish()
{
    QStringList out;
    emitLine(pending_, out);
    pending_.clear();
    skipLineFeed_ = false;
    return out;
}

} // namespace Core
