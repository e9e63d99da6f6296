/*
 * Checks how a byte stream becomes lines of text: where it breaks, how it decodes and how much may
 * be held back. The two tests that compare whole results go through split(), which makes a new
 * splitter for each run, so no state passes from one read size to the next. The memory test drives
 * a splitter itself, because it has to count what has come out after each block. Both paths end
 * with finish(), since text after the last break may still be waiting.
 */
#include "Core/LineSplitter.h"

#include "common/Table.h"

#include <gtest/gtest.h>

using Core::LineSplitter;

namespace {

// Feeds the bytes in pieces of `chunk` bytes (0: all at once) and ends the stream.
QStringList split(const QByteArray &bytes, qsizetype chunk = 0)
{
    LineSplitter s;
    QStringList out;
    // The last piece is cut to what is left, as sliced() must stay inside the array: 4 bytes with
    // chunk 3 give pieces of 3 and 1.
    if (chunk <= 0)
        out += s.feed(bytes);
    else
        for (qsizetype i = 0; i < bytes.size(); i += chunk)
            out += s.feed(QByteArrayView(bytes).sliced(i, std::min(chunk, bytes.size() - i)));
    out += s.finish();
    return out;
}

} // namespace

TEST(LineSplitterTest, BreaksAndEmptyLinesWhateverTheReadSizes)
{
    struct Row {
        const char *name;
        QByteArray bytes;
        QStringList lines;
    };
    // Literals are broken after a hex escape when a hex digit follows; otherwise "\x85" and "b"
    // would be read as one escape.
    TestTable::forEach<Row>(
        {
            {"crlf, lf, blank line, last line without break", "a\r\nb\n\nc", {"a", "b", "c"}},
            {"progress rewritten with cr", "10%\r20%\r30%\r\n", {"10%", "20%", "30%"}},
            {"vt and ff", "a\vb\fc", {"a", "b", "c"}},
            {"cr cr lf is two breaks, one empty", "a\r\r\nb", {"a", "b"}},
            {"nel",
             "a\xC2\x85"
             "b",
             {"a", "b"}},
            {"line and paragraph separators",
             "a\xE2\x80\xA8"
             "b\xE2\x80\xA9"
             "c",
             {"a", "b", "c"}},
            {"tabs, blanks and escapes pass through", "\x1b[1mx\t \n", {"\x1b[1mx\t "}},
            {"multi-byte text kept whole", "caf\xC3\xA9 \xF0\x9F\x9A\x80\n", {QStringLiteral("café 🚀")}},
            {"invalid bytes become replacement characters",
             "a\xFF"
             "b\n",
             {QStringLiteral("a\uFFFDb")}},
            {"lone 0x85 is not a break",
             "a\x85"
             "b",
             {QStringLiteral("a\uFFFDb")}},
            {"only breaks", "\r\n\n\r\v", {}},
        },
        [](const Row &row) {
            // Chunk 1 delivers CR and LF, and the bytes of one character, in separate feeds.
            for (qsizetype chunk : {0, 1, 2, 3})
                EXPECT_EQ(split(row.bytes, chunk), row.lines) << "chunk " << chunk;
        });
}

TEST(LineSplitterTest, LongLinesAreCutOnCharacterBoundaries)
{
    // Two-byte characters with the cap falling inside one of them.
    QByteArray text = "x";
    for (int i = 0; i < LineSplitter::maxLineBytes; ++i)
        text += "\xC3\xA9";
    for (qsizetype chunk : {0, 4096, 7}) {
        const QStringList lines = split(text + "\nend", chunk);
        // The text has 2 * maxLineBytes + 1 bytes, too many for two capped lines, and "end"
        // follows it.
        ASSERT_GE(lines.size(), 3);
        QString joined;
        for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
            EXPECT_LE(lines[i].toUtf8().size(), LineSplitter::maxLineBytes);
            // A cut inside a character would leave halves that decode to U+FFFD.
            EXPECT_FALSE(lines[i].contains(QChar(0xFFFD)));
            joined += lines[i];
        }
        EXPECT_EQ(joined.toUtf8(), text);
        EXPECT_EQ(lines.last(), "end");
    }
}

TEST(LineSplitterTest, OutputWithoutBreaksKeepsBoundedMemory)
{
    LineSplitter s;
    const QByteArray block(64 * 1024, 'z');
    qsizetype delivered = 0;
    auto take = [&](const QStringList &lines) {
        for (const QString &line : lines) {
            EXPECT_LE(line.size(), LineSplitter::maxLineBytes);
            delivered += line.size();
        }
    };
    for (int i = 0; i < 64; ++i) { // 4 MiB without a break
        take(s.feed(block));
        EXPECT_GE(delivered, qsizetype(i) * block.size()); // at most one capped line waits
    }
    take(s.finish());
    EXPECT_EQ(delivered, 64 * 64 * 1024);
}
