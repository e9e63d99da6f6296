#include "Core/Text.h"

#include <algorithm>

namespace Core::Text {

QString lowercased(const QString &s)
{
    // QString::toLower applies Unicode's full (special-casing) mappings and
    // never consults the locale.
    return s.toLower();
}

int plainCompare(const QString &a, const QString &b)
{
    const QString na = a.normalized(QString::NormalizationForm_C);
    const QString nb = b.normalized(QString::NormalizationForm_C);
    // Compare by scalar value, not by UTF-16 unit: a surrogate pair sorts
    // above U+E000..U+FFFF even though its first unit is smaller.
    const QList<uint> ua = na.toUcs4();
    const QList<uint> ub = nb.toUcs4();
    const auto n = std::min(ua.size(), ub.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (ua[i] != ub[i])
            return ua[i] < ub[i] ? -1 : 1;
    }
    if (ua.size() == ub.size())
        return 0;
    return ua.size() < ub.size() ? -1 : 1;
}

void plainSort(QStringList &list)
{
    std::stable_sort(list.begin(), list.end(), plainLess);
}

std::optional<quint16> parseUInt16Digits(QStringView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    quint32 value = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        if (value > 0xFFFF)
            return std::nullopt;
    }
    return quint16(value);
}

QString lastPathComponent(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    if (p == u"/")
        return p;
    const auto slash = p.lastIndexOf(u'/');
    return slash < 0 ? p : p.mid(slash + 1);
}

} // namespace Core::Text
