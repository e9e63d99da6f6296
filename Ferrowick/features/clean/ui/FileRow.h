#pragma once

#include "Core/Date.h"

#include <QRect>
#include <QStyledItemDelegate>
#include <functional>

// Draws one row of a file list and takes its clicks: the checkbox ticks the
// file in the store's selection, the magnifying glass reveals it in the file
// manager. A row shows the file's icon, its name over its folder ("~" for
// the home folder), its date when asked to, and its size.
class FileRow : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int height = 40;

    FileRow(QString home, bool showDate, std::function<void(const QString &path)> reveal, QObject *parent = nullptr);

    // Where the parts of a file row sit inside the row's rectangle.
    static QRect checkRect(const QRect &row);
    static QRect revealRect(const QRect &row);

    // The folder line: the path without its name, the home folder as "~".
    static QString folderText(const QString &path, const QString &home);
    // The day, the short month and the year in the locale's order; empty
    // for the distant past (a row built without a date).
    static QString dateText(Core::Date date);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

private:
    QString home_;
    bool showDate_;
    std::function<void(const QString &)> reveal_;
};
