#pragma once

#include "Core/FuzzyMatcher.h"
#include "Ferrowick/shell/PaletteCommand.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the palette shows for a query: the commands whose search text holds
// the query's letters in order, best first, at most `maxResults`; a blank
// query keeps the list's own order. No widgets: the view asks, it shows.
class PaletteRanking {
public:
    static constexpr qsizetype maxResults = 60;

    // One query over one list, from nothing.
    static QList<PaletteCommand> rank(const QString &query, const QList<PaletteCommand> &commands);

    // A new or rebuilt list of commands.
    void setCommands(const QList<PaletteCommand> &commands);
    const QList<PaletteCommand> &commands() const { return commands_; }

    // The results for `query` over the current list.
    QList<PaletteCommand> results(const QString &query) const;

private:
    QList<PaletteCommand> commands_;
    // The commands' search texts, made ready for the matcher once per list
    // instead of once per keystroke, with the text each came from.
    QList<Core::FuzzyMatcher::PreparedText> prepared_;
    QStringList searchTexts_;
};
