/*
 * Turns a C++ type's runtime name into the short readable one used in messages.
 */
#include "Ferrowick/model/PartType.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

QString PartType::nameOf(const std::type_info &type)
{
    int status = 0;
    // The demangler allocates its result with malloc, so free must release it.
    const std::unique_ptr<char, decltype(&std::free)> readable(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    QString name = QString::fromLatin1(status == 0 && readable ? readable.get() : type.name());
    // The type's own name, without the namespaces around it.
    if (!name.contains(u'<')) {
        // Cutting `QList<Core::Date>` at its last `::` would leave `Date>`, so template names stay
        // whole.
        const qsizetype colons = name.lastIndexOf(QLatin1String("::"));
        if (colons >= 0)
            name = name.mid(colons + 2);
    }
    return name;
}
