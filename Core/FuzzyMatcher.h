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

// A text made ready to be scored against many queries: composed, lower-cased
// and cut into characters once, so a keystroke scores a whole list without
// redoing that work for every item.
struct PreparedText {
    QString lower; // composed and lower-cased
    QString own;   // composed, in its own case
    // Where each character ends, when some character is more than one code
    // unit; empty when every code unit is a character of its own.
    QList<qsizetype> lowerEnds;
    QList<qsizetype> ownEnds;
};

PreparedText prepare(const QString &text);

// Nothing when the query's letters do not all occur in the text in order; 0
// for a query of whitespace only. Higher is better.
std::optional<qint64> score(const QString &query, const QString &text);

namespace detail {
// The query reduced to its lower-cased, non-whitespace characters.
QStringList letters(const QString &query);
std::optional<qint64> scoreLetters(const QStringList &letters, const PreparedText &text);
// The query with spaces and tabs trimmed from both ends is empty.
bool blankQuery(const QString &query);
} // namespace detail

// The positions of the texts that match, best first; equal scores keep input
// order. A query of spaces and tabs only returns every position in order.
QList<qsizetype> rankPrepared(const QString &query, const QList<PreparedText> &texts);

// The items whose text matches, best first; equal scores keep input order.
// A query of spaces and tabs only returns the items unchanged. `text` is
// called once per item.
template <typename T, typename TextFn>
QList<T> rank(const QString &query, const QList<T> &items, TextFn &&text)
{
    if (detail::blankQuery(query))
        return items;
    QList<PreparedText> texts;
    texts.reserve(items.size());
    for (const T &item : items)
        texts.append(prepare(text(item)));
    QList<T> out;
    for (qsizetype i : rankPrepared(query, texts))
        out.append(items[i]);
    return out;
}

} // namespace Core::FuzzyMatcher
