#pragma once

#include "Platform/files/MoveRoot.h"

#include <QHash>
#include <QHashFunctions>
#include <QString>
#include <QStringList>

// What one cache location held when it was last measured.
struct CacheMeasurement {
    quint64 size = 0;                  // sum of itemSizes over items
    QStringList items;                 // the entries directly inside its cache folders
    QHash<QString, quint64> itemSizes; // allocated bytes of each item
    bool accessDenied = false;         // its folder may not be read
    bool exists = false;               // at least one of its folders exists
    QString pointsTo;                  // a folder of it leads here, to no cache: it is not measured or offered
    QString mountedOn;                 // a folder of it another folder is mounted on: not measured or offered
    QList<Platform::MoveRoot> roots;   // its cache folders as measured; each item lies directly in one
    QHash<QString, Platform::FileIdentity> itemIdentities; // which file each item was when measured

    friend bool operator==(const CacheMeasurement &, const CacheMeasurement &) = default;
};

inline size_t qHash(const CacheMeasurement &m, size_t seed = 0)
{
    return qHashMulti(seed, m.size, m.items, m.accessDenied, m.exists, m.pointsTo, m.mountedOn);
}
