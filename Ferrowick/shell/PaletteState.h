#pragma once

#include "Ferrowick/shell/PaletteCommand.h"
#include "Ferrowick/shell/PaletteRanking.h"

#include <QList>
#include <QString>
#include <optional>

// The palette's search and highlight, apart from any widget: what the keys do.
class PaletteState {
public:
    const QString &query() const { return query_; }
    // A new query puts the highlight back on the first result.
    void setQuery(const QString &query);
    void setQuery(const QString &query, const QList<PaletteCommand> &commands);
    // A rebuilt registry list; the highlight stays with its id, if present.
    void setCommands(const QList<PaletteCommand> &commands);

    const QList<PaletteCommand> &results() const { return results_; }
    const std::optional<QString> &selectedID() const { return selectedID_; }
    // No id chosen: the first result. A chosen id that left the results:
    // nothing.
    std::optional<qsizetype> selectedIndex() const;
    const PaletteCommand *selectedCommand() const;
    void clearSelection() { selectedID_.reset(); }

    // The arrows: they stop at the ends and never wrap; nothing happens
    // without results.
    void moveDown();
    void moveUp();

private:
    void rerank() { results_ = ranking_.results(query_); }

    QString query_;
    std::optional<QString> selectedID_;
    PaletteRanking ranking_;
    QList<PaletteCommand> results_;
};
