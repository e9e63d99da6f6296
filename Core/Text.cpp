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

void plainSort(QStringList &list) { std::stable_sort(list.begin(), list.end(), plainLess); }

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
    // A path that is its own last component is handed back, not copied.
    const QStringView last = lastPathComponentView(path);
    return last.size() == path.size() ? path : last.toString();
}

QStringView lastPathComponentView(QStringView path)
{
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    const auto slash = path.lastIndexOf(u'/');
    return slash < 0 || path.size() == 1 ? path : path.sliced(slash + 1);
}

namespace {

bool hidesOrReorders(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F)         // C0, DEL, C1
           || c == 0x061C || c == 0x200E || c == 0x200F // bidi marks
           || c == 0x2028 || c == 0x2029                // line and paragraph separators
           || (c >= 0x202A && c <= 0x202E)              // embeddings and overrides
           || (c >= 0x2066 && c <= 0x2069);             // isolates
}

bool needsEscape(char16_t u, bool keepTabs) { return hidesOrReorders(u) && !(keepTabs && u == u'\t'); }

QString escaped(const QString &text, bool keepTabs)
{
    // Nearly every text is clean: hand it back shared, without a copy.
    if (std::none_of(text.cbegin(), text.cend(), [keepTabs](QChar c) { return needsEscape(c.unicode(), keepTabs); }))
        return text;
    QString out;
    out.reserve(text.size());
    // Every character in question lies in the Basic Multilingual Plane, so
    // a surrogate unit is never one of them and passes through untouched.
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (!needsEscape(u, keepTabs)) {
            out.append(c);
            continue;
        }
        switch (u) {
        case u'\n': out.append(QLatin1String("\\n")); break;
        case u'\r': out.append(QLatin1String("\\r")); break;
        case u'\t': out.append(QLatin1String("\\t")); break;
        default: out.append(QLatin1String("\\u")); out.append(QString::number(u, 16).toUpper().rightJustified(4, u'0'));
        }
    }
    return out;
}

} // namespace

QString displayable(const QString &text) { return escaped(text, false); }

QString displayableLine(const QString &line) { return escaped(line, true); }

QString literalMnemonic(const QString &text)
{
    QString out = text;
    return out.replace(u'&', QLatin1String("&&"));
}

} // namespace Core::Text
