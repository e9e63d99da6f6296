#include "Ferrowick/features/vitals/ui/MetricGrid.h"

#include <algorithm>
#include <cmath>

MetricGrid::MetricGrid(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void MetricGrid::addCard(QWidget *card)
{
    card->setParent(this);
    cards_.append(card);
    relayout();
}

int MetricGrid::columnCount(int width)
{
    return std::max(1, (width + spacing) / (minColumnWidth + spacing));
}

int MetricGrid::heightForWidth(int width) const { return place(width, false); }

QSize MetricGrid::sizeHint() const
{
    const int width = 2 * minColumnWidth + spacing;
    return {width, heightForWidth(width)};
}

QSize MetricGrid::minimumSizeHint() const { return {minColumnWidth, 0}; }

void MetricGrid::relayout()
{
    updateGeometry();
    place(width(), true);
}

void MetricGrid::resizeEvent(QResizeEvent *) { place(width(), true); }

int MetricGrid::place(int width, bool apply) const
{
    QList<QWidget *> shown;
    for (QWidget *card : cards_) {
        if (!card->isHidden())
            shown.append(card);
    }
    if (shown.isEmpty())
        return 0;
    const int columns = columnCount(width);
    const qreal columnWidth = std::max<qreal>(0, (width - spacing * (columns - 1)) / qreal(columns));
    int top = 0;
    for (qsizetype first = 0; first < shown.size(); first += columns) {
        int rowHeight = 0;
        for (int c = 0; c < columns && first + c < shown.size(); ++c) {
            QWidget *card = shown[first + c];
            const int w = int(std::lround(columnWidth));
            const int h = card->hasHeightForWidth() ? card->heightForWidth(w) : card->sizeHint().height();
            rowHeight = std::max(rowHeight, h);
            if (apply) {
                const int x = int(std::lround(c * (columnWidth + spacing)));
                card->setGeometry(x, top, w, h);
            }
        }
        top += rowHeight + spacing;
    }
    return top - spacing;
}
