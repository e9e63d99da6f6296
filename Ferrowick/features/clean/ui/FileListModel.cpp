/*
 * Presents headers and files as one flat list whose check marks are read from the store's
 * selection. Ticking a row writes the selection back to the store and emits no dataChanged, so the
 * view has to repaint when the selection changes.
 */
#include "Ferrowick/features/clean/ui/FileListModel.h"

#include "Ferrowick/features/clean/FileToolStores.h"
#include "Format/Format.h"

FileListModel::FileListModel(FileToolStore &store, QObject *parent) : QAbstractListModel(parent), store_(store) {}

QString FileListModel::Row::headerText() const
{
    if (!counts)
        return header;
    return QString::number(counts->copies) + QStringLiteral(" copies · ") + byteString(counts->size) +
           QStringLiteral(" each · ") + byteString(counts->wasted) + QStringLiteral(" reclaimable");
}

void FileListModel::setRows(QList<Row> rows)
{
    // The reset makes views drop indexes into the old rows.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// The list is flat, so a row has no children.
int FileListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const Row &r = rows_[index.row()];
    switch (role) {
    case HeaderRole: return r.headerText();
    // The file name after the last slash: "/a/b.txt" gives "b.txt". Without a slash lastIndexOf is
    // -1, and the whole path is shown.
    case Qt::DisplayRole: return r.isHeader() ? r.headerText() : r.file.path.mid(r.file.path.lastIndexOf(u'/') + 1);
    case PathRole: return r.file.path;
    case SizeRole: return r.file.size;
    case ModifiedRole: return r.file.modified.secondsSince1970;
    case Qt::CheckStateRole:
        // An empty value means no check box is drawn on a header.
        if (r.isHeader())
            return {};
        return store_.selectedFiles().contains(r.file.path) ? Qt::Checked : Qt::Unchecked;
    default: return {};
    }
}

bool FileListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || rows_[index.row()].isHeader())
        return false;
    // Edits a copy and hands it back whole, so ticks of other lists are kept.
    QSet<QString> selection = store_.selectedFiles();
    const QString &path = rows_[index.row()].file.path;
    if (value.value<Qt::CheckState>() == Qt::Checked)
        selection.insert(path);
    else
        selection.remove(path);
    store_.setSelectedFiles(selection);
    return true;
}

Qt::ItemFlags FileListModel::flags(const QModelIndex &index) const
{
    // Headers stay enabled, so they are not drawn greyed, but cannot be ticked.
    if (!index.isValid() || rows_[index.row()].isHeader())
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsUserCheckable;
}
