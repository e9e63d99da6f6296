#pragma once

#include "Ferrowick/shell/FeatureUi.h"

#include <QList>
#include <QWidget>

class AppModel;
class WindowState;

// The first page: the latest pass at a glance. Its cards come from the
// features (the verdict on memory, the live vitals tiles, the heaviest apps,
// the local servers, the containers, the top energy users, the space the
// developer caches take), placed in rows by their ranks; each keeps itself
// current and leads to the page that shows its subject in full. The page
// scrolls over the window's backdrop and draws no background of its own.
class OverviewView : public QWidget {
    Q_OBJECT
public:
    // Makes `cards` over `model` and the window's state.
    OverviewView(const QList<FeatureUi::OverviewCard> &cards, AppModel &model, WindowState &window,
                 QWidget *parent = nullptr);

    static constexpr int pagePadding = 22;
    static constexpr int blockSpacing = 18;
    static constexpr int cardSpacing = 14;

    // The cards, row by row, left to right.
    const QList<QList<QWidget *>> &rows() const { return rows_; }
    // The first card of that type, if the page has one.
    template <typename Card>
    Card *card() const
    {
        for (const auto &row : rows_)
            for (QWidget *w : row)
                if (auto *c = qobject_cast<Card *>(w))
                    return c;
        return nullptr;
    }

private:
    QList<QList<QWidget *>> rows_;
};
