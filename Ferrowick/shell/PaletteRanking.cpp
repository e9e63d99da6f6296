#include "Ferrowick/shell/PaletteRanking.h"

QList<PaletteCommand> PaletteRanking::rank(const QString &query, const QList<PaletteCommand> &commands)
{
    QList<PaletteCommand> ranked =
        Core::FuzzyMatcher::rank(query, commands, [](const PaletteCommand &c) { return c.searchText(); });
    if (ranked.size() > maxResults)
        ranked.resize(maxResults);
    return ranked;
}

void PaletteRanking::setCommands(const QList<PaletteCommand> &commands)
{
    // A rebuilt list mostly repeats the last one in the same order: a text
    // unchanged at its place keeps what the matcher made of it.
    QList<Core::FuzzyMatcher::PreparedText> prepared;
    QStringList texts;
    prepared.reserve(commands.size());
    texts.reserve(commands.size());
    for (qsizetype i = 0; i < commands.size(); ++i) {
        const QString text = commands[i].searchText();
        if (i < searchTexts_.size() && searchTexts_[i] == text)
            prepared.append(prepared_[i]);
        else
            prepared.append(Core::FuzzyMatcher::prepare(text));
        texts.append(text);
    }
    commands_ = commands;
    prepared_ = std::move(prepared);
    searchTexts_ = std::move(texts);
}

QList<PaletteCommand> PaletteRanking::results(const QString &query) const
{
    QList<PaletteCommand> out;
    for (qsizetype i : Core::FuzzyMatcher::rankPrepared(query, prepared_)) {
        if (out.size() == maxResults)
            break;
        out.append(commands_[i]);
    }
    return out;
}
