#pragma once

#include <QList>
#include <QWidget>

// Cards in as many columns of at least 320 points as fit side by side, 16
// points apart, filled row by row; each card keeps its own height and sits at
// the top of its row. Hidden cards take no place.
class MetricGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int minColumnWidth = 320;
    static constexpr int spacing = 16;

    explicit MetricGrid(QWidget *parent = nullptr);

    void addCard(QWidget *card);
    // Columns that fit in `width`: 655 holds one, 656 two.
    static int columnCount(int width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Lays the cards out again (after one was shown or hidden).
    void relayout();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int place(int width, bool apply) const;

    QList<QWidget *> cards_;
    int laidOutHeight_ = -1;
};
