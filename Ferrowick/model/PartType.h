#pragma once

#include <QList>
#include <QString>

#include <typeindex>
#include <typeinfo>

// A C++ type as the registry and the pass name it: what a module provides
// or needs, what a pass source produces or reads. The name is for messages.
struct PartType {
    std::type_index type;
    QString name;

    template <typename T>
    static PartType of()
    {
        return PartType{std::type_index(typeid(T)), nameOf(typeid(T))};
    }
    // The type's name without its namespaces ("ListeningPorts",
    // "VitalsSample").
    static QString nameOf(const std::type_info &type);

    friend bool operator==(const PartType &a, const PartType &b) { return a.type == b.type; }
};

template <typename... T>
QList<PartType> partTypes()
{
    return QList<PartType>{PartType::of<T>()...};
}
