#pragma once

#include <QString>
#include <QtGlobal>

// Byte counts as the application writes them. The unit is chosen by size; the
// number of decimals grows with the unit (KB none, MB one, GB and above two)
// and trailing zeros are dropped.
namespace Core::ByteCount {

// Memory sizes: multiples of 1,024 ("1.5 GB", "512 bytes", "0 KB").
QString memory(quint64 bytes);

// Multiples of 1,024 in KB, MB or GB only, zero written as "0 KB"; used for
// rates, which the caller follows with "/s".
QString binaryKBtoGB(quint64 bytes);

// File sizes: multiples of 1,000, as file managers show them.
QString file(quint64 bytes);

} // namespace Core::ByteCount
