#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace Core {

// One launchd job, as read from its property-list file.
struct LaunchItem {
    // Which folder the job file came from; the raw values are the section
    // titles of the startup list, in section order.
    enum class Scope { user, global, daemon };

    QString path;                   // absolute path of the job's property-list file
    QString label;                  // the job's "Label", never empty
    std::optional<QString> program; // "Program", else the first of "ProgramArguments"
    bool runAtLoad = false;
    bool keepAlive = false;
    bool disabled = false;
    Scope scope = Scope::user;
    std::optional<QString> name = std::nullopt; // a name to show, where the file gives one beside the label

    const QString &id() const { return path; }

    // The application bundle the program lives in: the program's path up to
    // its first ".app/", ".app" included.
    std::optional<QString> appPath() const;

    // The job in a property-list file, or nothing when the file is not a
    // property list or has no usable label.
    static std::optional<LaunchItem> parse(const QByteArray &data, const QString &path, Scope scope);

    // The labels of the loaded jobs in the text launchctl prints for its
    // list command.
    static QSet<QString> loadedLabels(const QString &launchctlList);

    static std::optional<Scope> scopeFromRawValue(const QString &text);
    static const QList<Scope> &allScopes();

    friend bool operator==(const LaunchItem &, const LaunchItem &) = default;
};

QString rawValue(LaunchItem::Scope scope);

// Only the user's own agents can be removed without an administrator.
bool removable(LaunchItem::Scope scope);

inline size_t qHash(LaunchItem::Scope scope, size_t seed = 0) { return ::qHash(int(scope), seed); }

inline size_t qHash(const LaunchItem &item, size_t seed = 0)
{
    return qHashMulti(seed, item.path, item.label, item.name.value_or(QString()), item.program.has_value(),
                      item.program.value_or(QString()), item.runAtLoad, item.keepAlive, item.disabled, item.scope);
}

} // namespace Core
