/*
 * Makes the cards in the order given, groups them into rows_ and lays the rows out in a column
 * inside a scroll area. The layout pass works from rows_, so what rows() and card() report matches
 * what is on the page.
 */
#include "Ferrowick/features/overview/ui/OverviewView.h"

#include "Ferrowick/ui/ClearScrollArea.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

OverviewView::OverviewView(const QList<FeatureUi::OverviewCard> &cards, AppModel &model, WindowState &window,
                           QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("OverviewView"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(pagePadding, pagePadding, pagePadding, pagePadding);
    column->setSpacing(blockSpacing);

    // Cards come sorted by row, then by rank within the row.
    int row = -1;
    for (const FeatureUi::OverviewCard &card : cards) {
        // A change of row number opens a new row: cards in rows 0, 0, 2 give two rows, and the gap
        // leaves no empty one. The -1 above means no row is open yet.
        if (card.row != row) {
            row = card.row;
            rows_.append(QList<QWidget *>());
        }
        rows_.last() << card.make(model, window);
    }
    for (const QList<QWidget *> &cards : std::as_const(rows_)) {
        if (cards.size() == 1) {
            column->addWidget(cards.first());
            continue;
        }
        auto *line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(cardSpacing);
        for (QWidget *card : cards) {
            // Equal shares of the row, whatever each card would like.
            card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum);
            line->addWidget(card, 1, Qt::AlignTop);
        }
        column->addLayout(line);
    }
    // Spare height goes below the last row, so the cards stay at the top.
    column->addStretch(1);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new ClearScrollArea(content, this));
}
