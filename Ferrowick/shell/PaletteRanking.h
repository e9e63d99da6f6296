#pragma once

#include "Core/FuzzyMatcher.h"
#include "Ferrowick/shell/PaletteCommand.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the palette shows for a query: the commands whose search text holds
// the query's letters in order, best first, at most `maxResults`; a blank
// query keeps the list's own order. No widgets: the view asks, it shows.
//
// Typing only narrows: a text that holds a query's letters in order holds
// the letters of any query they begin, so a longer query scores only what
// the shorter one matched, and taking letters back finds its answer kept.
class PaletteRanking {
public:
    static constexpr qsizetype maxResults = 60;

    // One query over one list, from nothing.
    static QList<PaletteCommand> rank(const QString &query, const QList<PaletteCommand> &commands);

    // A new or rebuilt list of commands. A list whose search texts are all
    // as before keeps the answers found so far.
    void setCommands(const QList<PaletteCommand> &commands);
    const QList<PaletteCommand> &commands() const { return commands_; }

    // The positions in `commands()` to show for `query`, best first.
    const QList<qsizetype> &positions(const QString &query);
    // The commands at those positions.
    QList<PaletteCommand> results(const QString &query);

private:
    // One query's answer: its letters, every position that matched (in list
    // order) and the ones shown.
    struct Answer {
        QStringList letters;
        QList<qsizetype> matched;
        QList<qsizetype> shown;
    };

    QList<PaletteCommand> commands_;
    // The commands' search texts, made ready for the matcher once per list
    // instead of once per keystroke, with the text each came from.
    QList<Core::FuzzyMatcher::PreparedText> prepared_;
    QStringList searchTexts_;
    // The answers to the query as typed so far, each one's letters beginning
    // the next one's.
    QList<Answer> answers_;
    QList<qsizetype> blank_;
};
