/*
 * Turns a typed query into positions in the command list. setCommands prepares the search texts
 * ahead of typing, positions scores them and stacks its answers so that a longer query starts from
 * a shorter one, and results copies out the commands found. The list, its texts, their prepared
 * forms and the answers share one index, so setCommands brings them all up to date together. The
 * static rank uses none of this state.
 */
#include "Ferrowick/shell/PaletteRanking.h"

#include <algorithm>
#include <utility>

namespace FM = Core::FuzzyMatcher;

namespace {

bool begins(const QStringList &whole, const QStringList &start)
{
    // The size test comes first: without it, equal would read past the end of a shorter list.
    return start.size() <= whole.size() && std::equal(start.begin(), start.end(), whole.begin());
}

} // namespace

QList<PaletteCommand> PaletteRanking::rank(const QString &query, const QList<PaletteCommand> &commands)
{
    QList<PaletteCommand> ranked = FM::rank(query, commands, [](const PaletteCommand &c) { return c.searchText(); });
    if (ranked.size() > maxResults)
        ranked.resize(maxResults);
    return ranked;
}

void PaletteRanking::setCommands(const QList<PaletteCommand> &commands)
{
    // A rebuilt list mostly repeats the last one in the same order: a text
    // unchanged at its place keeps what the matcher made of it.
    QList<FM::PreparedText> prepared;
    QStringList texts;
    prepared.reserve(commands.size());
    texts.reserve(commands.size());
    for (qsizetype i = 0; i < commands.size(); ++i) {
        const QString text = commands[i].searchText();
        if (i < searchTexts_.size() && searchTexts_[i] == text)
            prepared.append(prepared_[i]);
        else
            prepared.append(FM::prepare(text));
        texts.append(text);
    }
    // Answers hold positions, not commands, so they outlive new actions but not a text that
    // changed, moved, came or went.
    if (texts != searchTexts_)
        answers_.clear();
    commands_ = commands;
    prepared_ = std::move(prepared);
    searchTexts_ = std::move(texts);
    blank_.clear();
    for (qsizetype i = 0; i < std::min(commands_.size(), maxResults); ++i)
        blank_.append(i);
}

const QList<qsizetype> &PaletteRanking::positions(const QString &query)
{
    if (FM::detail::blankQuery(query))
        return blank_;
    // With answers kept for the letters a, ab and abc, the letters abd drop abc and score only
    // what ab matched.
    const QStringList letters = FM::detail::letters(query);
    // Back to the longest answer whose letters begin these.
    while (!answers_.isEmpty() && !begins(letters, answers_.last().letters))
        answers_.removeLast();
    if (!answers_.isEmpty() && answers_.last().letters == letters)
        return answers_.last().shown;

    // Only what matched the shorter query can match this one.
    const bool narrowing = !answers_.isEmpty();
    // Narrowing starts from matched, not shown: a text ranked below the cut may score into it for
    // the longer query.
    const QList<qsizetype> among = narrowing ? answers_.last().matched : QList<qsizetype>();
    const qsizetype count = narrowing ? among.size() : prepared_.size();
    Answer answer{letters, {}, {}};
    QList<std::pair<qint64, qsizetype>> scored;
    scored.reserve(count);
    answer.matched.reserve(count);
    for (qsizetype k = 0; k < count; ++k) {
        const qsizetype i = narrowing ? among[k] : k;
        if (const auto s = FM::detail::scoreLetters(letters, prepared_[i])) {
            scored.append({*s, i});
            answer.matched.append(i);
        }
    }
    // Equal scores keep the list's order.
    std::stable_sort(scored.begin(), scored.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    answer.shown.reserve(std::min(scored.size(), maxResults));
    for (qsizetype k = 0; k < std::min(scored.size(), maxResults); ++k)
        answer.shown.append(scored[k].second);
    answers_.append(std::move(answer));
    // The reference points into answers_, so it holds only until the next call to positions or
    // setCommands.
    return answers_.last().shown;
}

QList<PaletteCommand> PaletteRanking::results(const QString &query)
{
    QList<PaletteCommand> out;
    for (qsizetype i : positions(query))
        out.append(commands_[i]);
    return out;
}
