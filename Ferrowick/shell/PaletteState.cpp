/*
 * Keeps query, results and highlight in step: a new query or list ends in a rerank, and the arrows
 * then move over the fresh results. The highlight is stored as an id and looked up on demand, so
 * it follows its command when the order changes.
 */
#include "Ferrowick/shell/PaletteState.h"

#include <algorithm>

void PaletteState::setQuery(const QString &query)
{
    query_ = query;
    selectedID_.reset();
    rerank();
}

void PaletteState::setQuery(const QString &query, const QList<PaletteCommand> &commands)
{
    query_ = query;
    selectedID_.reset();
    ranking_.setCommands(commands);
    rerank();
}

void PaletteState::setCommands(const QList<PaletteCommand> &commands)
{
    ranking_.setCommands(commands);
    rerank();
}

std::optional<qsizetype> PaletteState::selectedIndex() const
{
    if (!selectedID_) {
        if (results_.isEmpty())
            return std::nullopt;
        return 0;
    }
    for (qsizetype i = 0; i < results_.size(); ++i) {
        if (results_[i].id == *selectedID_)
            return i;
    }
    return std::nullopt;
}

const PaletteCommand *PaletteState::selectedCommand() const
{
    const auto index = selectedIndex();
    // The pointer leads into results_ and is good only until the next rerank.
    return index ? &results_[*index] : nullptr;
}

void PaletteState::moveDown()
{
    if (results_.isEmpty())
        return;
    // A chosen id that has left the results counts as -1, so the next one is 0, the first result.
    const qsizetype next = std::min(results_.size() - 1, selectedIndex().value_or(-1) + 1);
    selectedID_ = results_[next].id;
}

void PaletteState::moveUp()
{
    if (results_.isEmpty())
        return;
    const qsizetype next = std::max<qsizetype>(0, selectedIndex().value_or(1) - 1);
    selectedID_ = results_[next].id;
}
