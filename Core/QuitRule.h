#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace Core {

// Asks the guard to quit an application that has not been in front for
// `minutes`.
struct QuitRule {
    QString bundleID;
    QString name; // fixed when the rule is made, never refreshed
    qint64 minutes = 0;

    static constexpr qint64 minMinutes = 5;
    static constexpr qint64 maxMinutes = 480;

    const QString &id() const { return bundleID; }

    QJsonObject toJson() const;
    // All three keys are required and typed; minutes are clamped to
    // [minMinutes, maxMinutes] so a hand-edited value cannot quit an app at
    // once or never.
    static std::optional<QuitRule> fromJson(const QJsonObject &object);

    friend bool operator==(const QuitRule &, const QuitRule &) = default;
};

size_t qHash(const QuitRule &rule, size_t seed = 0) noexcept;

qint64 clampedQuitMinutes(qint64 minutes);

// The stored form: a JSON array of rule objects.
QByteArray encodeQuitRules(const QList<QuitRule> &rules);

struct DecodedQuitRules {
    QList<QuitRule> rules;
    // False when the data is not a JSON array at all (then `rules` is empty):
    // such a value is worth keeping aside before it is overwritten.
    bool readable = false;
};
// Element by element: a bad element is dropped, the sound ones are kept.
DecodedQuitRules decodeQuitRules(const QByteArray &data);

} // namespace Core
