#include "Core/FuzzyMatcher.h"

#include "Core/Text.h"

#include <QTextBoundaryFinder>
#include <QVarLengthArray>

namespace Core::FuzzyMatcher {

namespace {

// Below U+0300 every code unit is its own character (bar CR LF) and every
// text is already in composed form, which lets plain ASCII skip the slow path.
bool isSimple(const QString &s)
{
    for (QChar c : s) {
        if (c.unicode() >= 0x300)
            return false;
    }
    return true;
}

// Composed form, so that canonically equal characters compare equal.
QString composed(const QString &s) { return isSimple(s) ? s : s.normalized(QString::NormalizationForm_C); }

// The user-perceived characters of `s` as views into it; `s` must outlive them.
QList<QStringView> characters(const QString &s)
{
    QList<QStringView> out;
    out.reserve(s.size());
    if (isSimple(s)) {
        for (qsizetype i = 0; i < s.size(); ++i) {
            const qsizetype len = (s[i] == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') ? 2 : 1;
            out.append(QStringView(s).mid(i, len));
            i += len - 1;
        }
        return out;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        out.append(QStringView(s).mid(start, end - start));
        start = end;
    }
    return out;
}

// Where each character of `s` ends; empty when each code unit is one.
QList<qsizetype> characterEnds(const QString &s)
{
    QList<qsizetype> ends;
    if (isSimple(s) && !s.contains(QLatin1String("\r\n")))
        return ends;
    const QList<QStringView> chars = characters(s);
    ends.reserve(chars.size());
    for (QStringView c : chars)
        ends.append(qsizetype(c.data() - s.constData()) + c.size());
    return ends;
}

// The characters of a prepared string, by position.
class Characters {
public:
    Characters(const QString &text, const QList<qsizetype> &ends) : text_(text), ends_(ends) {}
    qsizetype size() const { return ends_.isEmpty() ? text_.size() : ends_.size(); }
    QStringView operator[](qsizetype i) const
    {
        if (ends_.isEmpty())
            return QStringView(text_).mid(i, 1);
        const qsizetype start = i == 0 ? 0 : ends_[i - 1];
        return QStringView(text_).mid(start, ends_[i] - start);
    }

private:
    const QString &text_;
    const QList<qsizetype> &ends_;
};

char32_t firstScalar(QStringView c) { return c.isEmpty() ? 0 : c.toUcs4().value(0); }

bool isWhitespace(QStringView c) { return QChar::isSpace(firstScalar(c)); }

bool isWordSeparator(QStringView c)
{
    if (c.size() != 1)
        return false;
    switch (c[0].unicode()) {
    case u' ':
    case u'-':
    case u'_':
    case u'.':
    case u'/':
    case u':': return true;
    default: return false;
    }
}

// A character is cased when it has a case of its own or changes under a
// case mapping.
bool isCased(QStringView c, const QString &upper, const QString &lower)
{
    if (c.size() <= 2) {
        const QList<uint> scalars = c.toUcs4();
        if (scalars.size() == 1) {
            const auto cat = QChar::category(scalars[0]);
            if (cat == QChar::Letter_Uppercase || cat == QChar::Letter_Lowercase || cat == QChar::Letter_Titlecase)
                return true;
        }
    }
    return upper != c || lower != c;
}

bool isUppercase(QStringView c)
{
    if (c.size() == 1 && c[0].unicode() < 0x80)
        return c[0] >= u'A' && c[0] <= u'Z';
    const QString upper = c.toString().toUpper();
    const QString lower = c.toString().toLower();
    return isCased(c, upper, lower) && upper == c;
}

bool isLowercase(QStringView c)
{
    if (c.size() == 1 && c[0].unicode() < 0x80)
        return c[0] >= u'a' && c[0] <= u'z';
    const QString upper = c.toString().toUpper();
    const QString lower = c.toString().toLower();
    return isCased(c, upper, lower) && lower == c;
}

qint64 positionPoints(const Characters &own, qsizetype p)
{
    if (p == 0)
        return 9;
    // Lower-casing can in rare scripts change the number of characters;
    // positions past the end of the text in its own case earn the base point.
    if (p > own.size())
        return 1;
    if (isWordSeparator(own[p - 1]))
        return 7;
    if (p < own.size() && isUppercase(own[p]) && isLowercase(own[p - 1]))
        return 5;
    return 1;
}

bool matchesAt(const Characters &text, qsizetype at, const QStringList &letters)
{
    if (at + letters.size() > text.size())
        return false;
    for (qsizetype i = 0; i < letters.size(); ++i) {
        if (text[at + i] != letters[i])
            return false;
    }
    return true;
}

} // namespace

PreparedText prepare(const QString &text)
{
    PreparedText out;
    out.lower = composed(Text::lowercased(text));
    out.own = composed(text);
    out.lowerEnds = characterEnds(out.lower);
    out.ownEnds = characterEnds(out.own);
    return out;
}

namespace detail {

QStringList letters(const QString &query)
{
    const QString lower = composed(Text::lowercased(query));
    QStringList out;
    for (QStringView c : characters(lower)) {
        if (!isWhitespace(c))
            out.append(c.toString());
    }
    return out;
}

bool blankQuery(const QString &query)
{
    for (QChar c : query) {
        if (c != u'\t' && c.category() != QChar::Separator_Space)
            return false;
    }
    return true;
}

std::optional<qint64> scoreLetters(const QStringList &q, const PreparedText &text)
{
    if (q.isEmpty())
        return 0;
    const Characters lower(text.lower, text.lowerEnds);

    // Greedy forward match; remember where each letter landed. A query is a
    // few letters: their positions fit on the stack.
    QVarLengthArray<qsizetype, 16> positions;
    qsizetype s = 0;
    for (const QString &c : q) {
        qsizetype p = s;
        while (p < lower.size() && lower[p] != c)
            ++p;
        if (p >= lower.size())
            return std::nullopt;
        positions.append(p);
        s = p + 1;
    }

    const Characters own(text.own, text.ownEnds);
    qint64 points = 0;
    qint64 run = 0;
    qsizetype previous = -2; // never adjacent to the first match
    for (qsizetype p : positions) {
        const qint64 m = positionPoints(own, p);
        if (p == previous + 1) {
            ++run;
            points += m + 2 * run;
        } else {
            run = 0;
            points += m;
        }
        previous = p;
    }

    qint64 bonus = 0;
    if (matchesAt(lower, 0, q))
        bonus += 200;
    for (qsizetype at = 0; at + q.size() <= lower.size(); ++at) {
        if (!matchesAt(lower, at, q))
            continue;
        bonus += (at == 0 || isWordSeparator(lower[at - 1])) ? 300 : 150;
        break;
    }

    const qint64 n = lower.size();
    return bonus + (points * 100) / (n / 4 + 1);
}

} // namespace detail

std::optional<qint64> score(const QString &query, const QString &text)
{
    return detail::scoreLetters(detail::letters(query), prepare(text));
}

QList<qsizetype> rankPrepared(const QString &query, const QList<PreparedText> &texts)
{
    QList<qsizetype> out;
    if (detail::blankQuery(query)) {
        out.reserve(texts.size());
        for (qsizetype i = 0; i < texts.size(); ++i)
            out.append(i);
        return out;
    }
    const QStringList q = detail::letters(query);
    QList<std::pair<qint64, qsizetype>> scored;
    scored.reserve(texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (const auto s = detail::scoreLetters(q, texts[i]))
            scored.append({*s, i});
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    out.reserve(scored.size());
    for (const auto &s : scored)
        out.append(s.second);
    return out;
}

} // namespace Core::FuzzyMatcher
