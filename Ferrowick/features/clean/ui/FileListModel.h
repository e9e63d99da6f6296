#pragma once

#include "Core/FileEntry.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>

class CleanStore;

// The rows of a file list: section headers and files, in order. A file's
// check state is whether the store's shared selection holds its path;
// checking one writes that selection. Only visible rows are ever drawn, so
// a list of tens of thousands of files costs no more than a screenful.
class FileListModel : public QAbstractListModel {
    Q_OBJECT
public:
    struct Row {
        QString header;        // a section header when not empty
        Core::FileEntry file;  // else the file
        bool isHeader() const { return !header.isEmpty(); }
    };
    enum Roles { HeaderRole = Qt::UserRole + 1, PathRole, SizeRole, ModifiedRole };

    explicit FileListModel(CleanStore &store, QObject *parent = nullptr);

    void setRows(QList<Row> rows);
    const QList<Row> &rows() const { return rows_; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    CleanStore &store_;
    QList<Row> rows_;
};
