#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <optional>
#include <utility>

// Scores texts against a few typed letters (the palette's search): the letters
// must occur in order; word starts, camel-case humps, runs and substrings earn
// more. Comparisons are on user-perceived characters, lower-cased in full.
namespace Core::FuzzyMatcher {

// Nothing when the query's letters do not all occur in the text in order; 0
// for a query of whitespace only. Higher is better.
std::optional<qint64> score(const QString &query, const QString &text);

namespace detail {
// The query reduced to its lower-cased, non-whitespace characters.
QStringList letters(const QString &query);
std::optional<qint64> scoreLetters(const QStringList &letters, const QString &text);
// The query with spaces and tabs trimmed from both ends is empty.
bool blankQuery(const QString &query);
} // namespace detail

// The items whose text matches, best first; equal scores keep input order.
// A query of spaces and tabs only returns the items unchanged. `text` is
// called once per item.
template <typename T, typename TextFn> QList<T> rank(const QString &query, const QList<T> &items, TextFn &&text)
{
    if (detail::blankQuery(query))
        return items;
    const QStringList q = detail::letters(query);
    QList<std::pair<qint64, qsizetype>> scored;
    scored.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (const auto s = detail::scoreLetters(q, text(items[i])))
            scored.append({*s, i});
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QList<T> out;
    out.reserve(scored.size());
    for (const auto &s : scored)
        out.append(items[s.second]);
    return out;
}

} // namespace Core::FuzzyMatcher
