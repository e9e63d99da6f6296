/*
 * Checks the bounds of whole-file reads and of text-to-number parsing. Reads are tried on procfs,
 * ordinary files, a FIFO and a folder, with limits that either cut the data or refuse it; parsing
 * must use up the entire text or give nothing.
 */
#include "Platform/Numbers.h"
#include "Platform/WholeFile.h"

#include "common/Table.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using Platform::WholeFile::Overlong;

namespace {
// The destructor of the QFile closes and flushes the file on return, so a caller can read the path
// at once.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &data)
{
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return f.fileName();
}
} // namespace

TEST(WholeFile, ReadsKernelFilesToTheirEndAndCutsAtTheLimit)
{
    // procfs reports a size of 0: the read goes by end of file.
    const auto stat = Platform::WholeFile::read("/proc/self/stat");
    ASSERT_TRUE(stat);
    // This file starts with the process id and the program name in parentheses, so its beginning
    // is known in advance.
    EXPECT_TRUE(stat->startsWith(QByteArray::number(qint64(::getpid())) + " ("));

    QTemporaryDir dir;
    const QString big = writeFile(dir, "big", QByteArray(10000, 'x'));
    // Plain read() cuts at the limit without reporting it: 4097 of the 10000 bytes come back as an
    // ordinary result.
    EXPECT_EQ(Platform::WholeFile::read(big, 4097), QByteArray(4097, 'x'));
    EXPECT_EQ(Platform::WholeFile::read(big)->size(), 10000);
    EXPECT_EQ(Platform::WholeFile::read(dir.filePath("missing")), std::nullopt);
}

TEST(WholeFile, ReadsOnlyRegularFilesAndRefusesOrCutsALongOne)
{
    QTemporaryDir dir;
    const QString file = writeFile(dir, "file", "0123456789");
    EXPECT_EQ(Platform::WholeFile::readRegular(file, 10, Overlong::refuse), QByteArray("0123456789"));
    // The limit is inclusive: the ten bytes pass with 10 and are refused with 9. Under cut, a
    // limit of 4 keeps "0123".
    EXPECT_EQ(Platform::WholeFile::readRegular(file, 9, Overlong::refuse), std::nullopt);
    EXPECT_EQ(Platform::WholeFile::readRegular(file, 4, Overlong::cut), QByteArray("0123"));
    // A FIFO would block a plain read for ever.
    const QString fifo = dir.filePath("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(Platform::WholeFile::readRegular(fifo, 100, Overlong::cut), std::nullopt);
    EXPECT_EQ(Platform::WholeFile::readRegular(dir.path(), 100, Overlong::cut), std::nullopt);
}

TEST(Numbers, TheWholeTextMustBeTheNumber)
{
    struct Row {
        const char *text;
        int base;
        std::optional<quint64> value;
    };
    // 18446744073709551615 is 2^64 - 1, the largest value that fits; one more must give nothing
    // instead of wrapping to 0. Blanks, signs, the 0x prefix and a unit are refused even where the
    // digits alone would parse.
    TestTable::forEach<Row>(
        {
            {"1234", 10, 1234},
            {"0A", 16, 10},
            {"18446744073709551615", 10, UINT64_MAX},
            {"18446744073709551616", 10, std::nullopt},
            {"", 10, std::nullopt},
            {" 12", 10, std::nullopt},
            {"12 ", 10, std::nullopt},
            {"+12", 10, std::nullopt},
            {"-12", 10, std::nullopt},
            {"0x1f", 16, std::nullopt},
            {"12kB", 10, std::nullopt},
        },
        [](const Row &r) { EXPECT_EQ(Platform::parseNumber<quint64>(r.text, r.base), r.value) << r.text; });
    EXPECT_EQ(Platform::parseNumber<qint32>("-5"), -5);
    EXPECT_EQ(Platform::parseNumber<qint32>("2147483648"), std::nullopt);
}
