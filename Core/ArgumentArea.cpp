/*
 * Keeps a process's arguments as one block and decodes words from it on request. Both ways of
 * building it leave a NUL after the last argument too, and counting and splitting rely on that.
 */
#include "Core/ArgumentArea.h"

#include <QHashFunctions>

namespace Core {

ArgumentArea::ArgumentArea(const QStringList &arguments)
{
    for (const QString &a : arguments) {
        area_ += a.toUtf8();
        area_ += '\0';
    }
}

ArgumentArea::ArgumentArea(std::initializer_list<QString> arguments) : ArgumentArea(QStringList(arguments)) {}

ArgumentArea ArgumentArea::fromKernel(QByteArrayView area)
{
    // Up to the end of the last non-empty argument.
    qsizetype end = area.size();
    // Stripping the whole run also drops trailing empty arguments: "a\0\0b\0\0\0" shrinks to
    // "a\0\0b" and gets one NUL back below, which makes three arguments.
    while (end > 0 && area[end - 1] == '\0')
        --end;
    ArgumentArea result;
    if (end == 0)
        return result;
    result.area_.reserve(end + 1);
    result.area_.append(area.first(end));
    result.area_.append('\0');
    return result;
}

qsizetype ArgumentArea::count() const { return area_.count('\0'); }

QString ArgumentArea::first() const
{
    const qsizetype nul = area_.indexOf('\0');
    return nul < 0 ? QString() : QString::fromUtf8(area_.constData(), nul);
}

QStringList ArgumentArea::toList() const
{
    QStringList words;
    QByteArrayView rest(area_);
    while (!rest.isEmpty()) {
        // A non-empty rest ends in a NUL, so one is found here; an empty argument gives 0 and
        // still moves on by one byte.
        const qsizetype nul = rest.indexOf('\0');
        words.append(QString::fromUtf8(rest.first(nul)));
        rest = rest.sliced(nul + 1);
    }
    return words;
}

size_t qHash(const ArgumentArea &arguments, size_t seed) noexcept { return qHash(arguments.bytes(), seed); }

} // namespace Core
