#pragma once

#include <QList>
#include <QtGlobal>

#include <optional>
#include <utility>

namespace Platform::ProcTable {

// A list of rows of an earlier pass, ascending by pid, filled again in place
// with the rows of this pass, ascending too. Most processes are there pass
// after pass: the row a pid had is handed back for it, so that a value that
// did not change is left as it is (see keep()) instead of being freed and
// built again. Every row handed out holds whatever it held before; the
// caller writes every field of it.
template <typename Row>
class RowsInPlace {
public:
    explicit RowsInPlace(QList<Row> &rows) : rows_(rows)
    {
        // Shared rows are not written over (that would copy them all first).
        if (!rows_.isDetached())
            rows_.clear();
        before_ = rows_.size();
    }

    // The row to fill for `pid`: the one it had, when it had one that was
    // not written over yet, else any row to be written whole.
    Row &next(qint32 pid)
    {
        // Rows before `filled_` are this pass's; from `ahead_` on they are
        // the earlier pass's, ascending; those between were passed over.
        while (ahead_ < before_ && rows_[ahead_].pid < pid)
            ++ahead_;
        // From here on no row before `ahead_` is still to be taken: those
        // from `filled_` up to it may be written over.
        if (ahead_ < before_ && rows_[ahead_].pid == pid) {
            if (ahead_ != filled_)
                std::swap(rows_[filled_], rows_[ahead_]);
            ++ahead_;
        } else if (filled_ == rows_.size()) {
            rows_.emplace_back();
        } else if (filled_ == ahead_ && ahead_ < before_) {
            // A pid new before rows still to be taken, and no row to write
            // over: those rows move up one.
            rows_.emplace(filled_);
            ++before_;
            ++ahead_;
        }
        return rows_[filled_];
    }
    // The row last handed out is this pass's; a row not kept is handed out
    // again for the next pid.
    void keep() { ++filled_; }
    // Drops the rows not kept.
    void finish() { rows_.resize(filled_); }

private:
    QList<Row> &rows_;
    qsizetype before_ = 0;
    qsizetype ahead_ = 0;
    qsizetype filled_ = 0;
};

// Assigns `from` unless `to` already shares its data: an unchanged value
// costs no reference count traffic.
template <typename T>
void keep(T &to, const T &from)
{
    if (!to.isSharedWith(from))
        to = from;
}

template <typename T>
void keep(std::optional<T> &to, const std::optional<T> &from)
{
    if (to && from)
        keep(*to, *from);
    else if (to.has_value() != from.has_value())
        to = from;
}

} // namespace Platform::ProcTable
