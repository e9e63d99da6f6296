#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace Core {

// One runnable development project: a command that starts a server in a
// folder, and the port or address where it will answer.
struct Project {
    // Where the project came from. Raw values are stored in "customProjects".
    enum class Kind { npm, launch, script, custom };

    QString id; // identity in every list; keys the running state and logs
    QString name;
    Kind kind = Kind::npm;
    QString cwd;     // absolute folder the command runs in
    QString command; // one shell command line
    std::optional<quint16> port;
    std::optional<QString> url; // address to open instead of the port
    QString group;              // heading the project is listed under

    Project() = default;
    // Without an id, the id is "<kind>|<cwd>|<command>".
    Project(std::optional<QString> id, QString name, Kind kind, QString cwd, QString command,
            std::optional<quint16> port, std::optional<QString> url, QString group);

    // The http(s) address to open: the url when it is a usable http or https
    // address with a host, else nothing when a url is set at all; without a
    // url, localhost at the port.
    std::optional<QString> effectiveURL() const;

    // JSON object with the field names as keys; absent optionals are left out.
    QJsonObject toJson() const;
    // Every field except "port" and "url" is required; "kind" must be one of
    // the raw values and "port" a whole number 0…65535. Null optionals count
    // as absent; unknown keys are ignored.
    static std::optional<Project> fromJson(const QJsonValue &value);
    // The "customProjects" document: an array of project objects. One bad
    // entry, or anything but an array, gives nothing.
    static std::optional<QList<Project>> listFromJson(const QByteArray &json);
    static QByteArray listToJson(const QList<Project> &projects);

    friend bool operator==(const Project &, const Project &) = default;
};

size_t qHash(const Project &p, size_t seed = 0) noexcept;
inline size_t qHash(Project::Kind k, size_t seed = 0) noexcept { return ::qHash(int(k), seed); }

namespace ProjectKinds {
const QList<Project::Kind> &allCases();
QString rawValue(Project::Kind kind);
std::optional<Project::Kind> fromRawValue(const QString &raw);
} // namespace ProjectKinds

} // namespace Core
