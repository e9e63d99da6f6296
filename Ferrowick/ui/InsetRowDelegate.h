#pragma once

#include <QStyledItemDelegate>

// Rows of an inset list: selection and hover drawn as rounded, translucent
// tiles under the row's own widget, so its text keeps its colours.
class InsetRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
