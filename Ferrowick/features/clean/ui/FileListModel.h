#pragma once

#include "Core/FileEntry.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <optional>

class FileToolStore;

// The rows of a file list: section headers and files, in order. A file's
// check state is whether the tool's selection holds its path, read
// when the row is drawn; checking one writes that selection. The view
// repaints itself when the selection changes: telling it of every row's
// change would cost as much as the list is long.
class FileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // A duplicate set's header, written only when its row is shown.
    struct SetCounts {
        qsizetype copies = 0;
        quint64 size = 0;
        quint64 wasted = 0;
    };
    struct Row {
        QString header;                  // a section header when not empty
        std::optional<SetCounts> counts; // or a duplicate set's header
        Core::FileEntry file;            // else the file
        bool isHeader() const { return !header.isEmpty() || counts.has_value(); }
        QString headerText() const;
    };
    enum Roles { HeaderRole = Qt::UserRole + 1, PathRole, SizeRole, ModifiedRole };

    explicit FileListModel(FileToolStore &store, QObject *parent = nullptr);

    void setRows(QList<Row> rows);
    const QList<Row> &rows() const { return rows_; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    FileToolStore &store_;
    QList<Row> rows_;
};
