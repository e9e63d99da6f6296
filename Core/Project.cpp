/*
 * Converts project records to JSON and back, derives an id for a record built without one, and
 * picks the address to open. Reading is strict at both levels: an unusable member rejects its
 * object, and one rejected object rejects the whole list. The kind texts go into both the JSON and
 * the derived ids, so changing one affects stored documents and identities alike.
 */
#include "Core/Project.h"

#include "Core/JsonValue.h"
#include "Core/Text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

namespace Core {

namespace ProjectKinds {

// fromRawValue() searches this list, so a kind missing here could be written to JSON but not read
// back.
const QList<Project::Kind> &allCases()
{
    static const QList<Project::Kind> cases{Project::Kind::npm, Project::Kind::launch, Project::Kind::script,
                                            Project::Kind::custom};
    return cases;
}

QString rawValue(Project::Kind kind)
{
    switch (kind) {
    case Project::Kind::npm: return QStringLiteral("npm");
    case Project::Kind::launch: return QStringLiteral("launch");
    case Project::Kind::script: return QStringLiteral("script");
    case Project::Kind::custom: return QStringLiteral("custom");
    }
    return {};
}

std::optional<Project::Kind> fromRawValue(const QString &raw)
{
    for (Project::Kind kind : allCases()) {
        if (rawValue(kind) == raw)
            return kind;
    }
    return std::nullopt;
}

} // namespace ProjectKinds

Project::Project(std::optional<QString> id, QString name, Kind kind, QString cwd, QString command,
                 std::optional<quint16> port, std::optional<QString> url, QString group)
    : name(std::move(name)), kind(kind), cwd(std::move(cwd)), command(std::move(command)), port(port),
      url(std::move(url)), group(std::move(group))
{
    // The members are read through this-> because the parameters cwd and command were already
    // moved from in the initializer list. For example, npm, "/w/shop" and "npm run dev" give
    // "npm|/w/shop|npm run dev".
    this->id = id ? *id : ProjectKinds::rawValue(kind) + u'|' + this->cwd + u'|' + this->command;
}

std::optional<QString> Project::effectiveURL() const
{
    if (url) {
        // Strict mode refuses a malformed address instead of repairing it.
        const QUrl parsed(*url, QUrl::StrictMode);
        if (!parsed.isValid())
            return std::nullopt;
        const QString scheme = Text::lowercased(parsed.scheme());
        // A bare "localhost:3000" fails here, since "localhost" is parsed as its scheme. On
        // success the stored text is returned as written, not as QUrl would format it.
        if ((scheme == u"http" || scheme == u"https") && !parsed.host().isEmpty())
            return *url;
        return std::nullopt;
    }
    if (port)
        return QStringLiteral("http://localhost:") + QString::number(*port);
    return std::nullopt;
}

QJsonObject Project::toJson() const
{
    QJsonObject o{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("kind"), ProjectKinds::rawValue(kind)},
        {QStringLiteral("cwd"), cwd},
        {QStringLiteral("command"), command},
        {QStringLiteral("group"), group},
    };
    if (port)
        o.insert(QStringLiteral("port"), int(*port));
    if (url)
        o.insert(QStringLiteral("url"), *url);
    return o;
}

std::optional<Project> Project::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto id = Json::string(o.value(QLatin1String("id")));
    const auto name = Json::string(o.value(QLatin1String("name")));
    const auto kindText = Json::string(o.value(QLatin1String("kind")));
    const auto kind = kindText ? ProjectKinds::fromRawValue(*kindText) : std::nullopt;
    const auto cwd = Json::string(o.value(QLatin1String("cwd")));
    const auto command = Json::string(o.value(QLatin1String("command")));
    // Two optionals are nested: the outer is empty when the member is present but unusable, the
    // inner when it is absent. So "port": 70000 rejects the object below, while an object without
    // a port passes.
    const auto port = Json::optionalMember<quint16>(o, QStringLiteral("port"),
                                                    [](const QJsonValue &v) { return Json::integerAs<quint16>(v); });
    const auto url =
        Json::optionalMember<QString>(o, QStringLiteral("url"), [](const QJsonValue &v) { return Json::string(v); });
    const auto group = Json::string(o.value(QLatin1String("group")));
    if (!id || !name || !kind || !cwd || !command || !port || !url || !group)
        return std::nullopt;
    // The stored id is kept as it is, so it may differ from the one that would be derived from the
    // other fields.
    return Project(*id, *name, *kind, *cwd, *command, *port, *url, *group);
}

std::optional<QList<Project>> Project::listFromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // An empty array passes and gives an empty list, which callers can tell apart from the nothing
    // returned for a bad document.
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return std::nullopt;
    QList<Project> projects;
    for (const QJsonValue &entry : doc.array()) {
        auto project = fromJson(entry);
        if (!project)
            return std::nullopt;
        projects.append(*project);
    }
    return projects;
}

QByteArray Project::listToJson(const QList<Project> &projects)
{
    QJsonArray array;
    for (const Project &p : projects)
        array.append(p.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

size_t qHash(const Project &p, size_t seed) noexcept
{
    size_t h = qHashMulti(seed, p.id, p.name, p.kind, p.cwd, p.command);
    // The flag before each optional makes an absent port and port 0 feed different input to the
    // hash.
    h = p.port ? qHashMulti(h, true, *p.port) : qHashMulti(h, false);
    h = p.url ? qHashMulti(h, true, *p.url) : qHashMulti(h, false);
    return qHashMulti(h, p.group);
}

} // namespace Core
