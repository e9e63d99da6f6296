#pragma once

#include "Core/Date.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// A reader for XML property lists. Any other format (binary, the old text
// form), malformed XML, an unknown element, a value that does not parse or
// nesting deeper than `maxDepth` yields nothing: the files come from
// outside and a bad one must never take the reader down with it.
namespace Core::PropertyList {

struct Value {
    enum class Type { string, integer, real, boolean, date, data, array, dictionary };

    Type type = Type::string;
    QString string;
    qint64 integer = 0;
    double real = 0;
    bool boolean = false;
    Date date;
    QByteArray data;
    QList<Value> array;
    QMap<QString, Value> dictionary;

    bool isString() const { return type == Type::string; }
    bool isBoolean() const { return type == Type::boolean; }
    bool isArray() const { return type == Type::array; }
    bool isDictionary() const { return type == Type::dictionary; }

    // The entry of a dictionary under `key`; null when absent or not a dictionary.
    const Value *find(const QString &key) const;

    friend bool operator==(const Value &, const Value &) = default;
};

// Containers nested deeper than this make the document malformed.
inline constexpr int maxDepth = 128;

// The top-level value of the document, or nothing.
std::optional<Value> parse(const QByteArray &bytes);

} // namespace Core::PropertyList
