#pragma once

#include "Core/AppGroup.h"
#include "Core/NetTop.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

// One row of the network-by-app card: an app group, or a process in no
// group, with the summed rates of its processes.
struct NetRow {
    QString key; // the group's key, or "pid:" and the process identifier
    std::optional<Core::AppGroup> group;
    Core::NetTop::Rate rate;

    static constexpr qsizetype maxRows = 8;

    friend bool operator==(const NetRow &, const NetRow &) = default;
};

// The rates folded into the groups that hold their processes (a process in
// two groups belongs to the later one), highest total first, at most eight.
QList<NetRow> networkRows(const QHash<qint32, Core::NetTop::Rate> &rates, const QList<Core::AppGroup> &groups);
