/*
 * Turns a launchd property list into a LaunchItem and reads launchctl's listing of loaded jobs.
 * parse requires a dictionary with a non-empty text label; the remaining keys are optional and
 * fall back to no program or false. The scope is not read from the file but supplied by the
 * caller, and its section titles also serve as the text that scopeFromRawValue looks up.
 */
#include "Core/LaunchItem.h"

#include "Core/PropertyList.h"

namespace Core {

using PropertyList::Value;

namespace {

// A Program that is not text is ignored, and the argument list is tried instead.
std::optional<QString> programOf(const Value &job)
{
    if (const Value *program = job.find(QStringLiteral("Program")); program && program->isString())
        return program->string;
    const Value *arguments = job.find(QStringLiteral("ProgramArguments"));
    if (!arguments || !arguments->isArray() || arguments->array.isEmpty())
        return std::nullopt;
    // Only a list made wholly of texts counts as arguments.
    for (const Value &argument : arguments->array) {
        if (!argument.isString())
            return std::nullopt;
    }
    return arguments->array.first().string;
}

bool booleanOf(const Value &job, const QString &key)
{
    const Value *v = job.find(key);
    return v && v->isBoolean() && v->boolean;
}

} // namespace

std::optional<QString> LaunchItem::appPath() const
{
    if (!program)
        return std::nullopt;
    // The slash is part of the search, so /Applications/Foo.app/Contents/MacOS/Foo gives
    // /Applications/Foo.app, while a path that merely ends in .app gives nothing.
    const qsizetype at = program->indexOf(QLatin1String(".app/"));
    if (at < 0)
        return std::nullopt;
    return program->left(at) + QLatin1String(".app");
}

std::optional<LaunchItem> LaunchItem::parse(const QByteArray &data, const QString &path, Scope scope)
{
    const auto root = PropertyList::parse(data);
    if (!root || !root->isDictionary())
        return std::nullopt;
    const Value &job = *root;
    const Value *label = job.find(QStringLiteral("Label"));
    if (!label || !label->isString() || label->string.isEmpty())
        return std::nullopt;

    LaunchItem item;
    item.path = path;
    item.label = label->string;
    item.program = programOf(job);
    item.runAtLoad = booleanOf(job, QStringLiteral("RunAtLoad"));
    // A dictionary is a conditional keep-alive: the job may be restarted.
    const Value *keepAlive = job.find(QStringLiteral("KeepAlive"));
    // Even an empty dictionary counts; a value of another type reads as false.
    item.keepAlive = keepAlive && ((keepAlive->isBoolean() && keepAlive->boolean) || keepAlive->isDictionary());
    item.disabled = booleanOf(job, QStringLiteral("Disabled"));
    item.scope = scope;
    return item;
}

QSet<QString> LaunchItem::loadedLabels(const QString &launchctlList)
{
    const QStringList lines = launchctlList.split(u'\n', Qt::SkipEmptyParts);
    QSet<QString> labels;
    // The first line is the column header, whatever it holds.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Empty fields are kept so that the label stays in the third column: fields 412, 0 and
        // com.example.job yield com.example.job. Lines with fewer than three fields are skipped.
        const QStringList fields = lines[i].split(u'\t', Qt::KeepEmptyParts);
        if (fields.size() >= 3)
            labels.insert(fields[2]);
    }
    return labels;
}

// The text must equal a title from rawValue exactly, so changing a title there also changes what
// is accepted here.
std::optional<LaunchItem::Scope> LaunchItem::scopeFromRawValue(const QString &text)
{
    for (Scope scope : allScopes()) {
        if (rawValue(scope) == text)
            return scope;
    }
    return std::nullopt;
}

const QList<LaunchItem::Scope> &LaunchItem::allScopes()
{
    static const QList<Scope> scopes{Scope::user, Scope::global, Scope::daemon};
    return scopes;
}

QString rawValue(LaunchItem::Scope scope)
{
    switch (scope) {
    case LaunchItem::Scope::user: return QStringLiteral("Your Autostart Entries and User Services");
    case LaunchItem::Scope::global: return QStringLiteral("All Users' Autostart Entries and Services");
    case LaunchItem::Scope::daemon: return QStringLiteral("System Services");
    }
    // Reached only by a value outside the three enumerators.
    return {};
}

bool removable(LaunchItem::Scope scope) { return scope == LaunchItem::Scope::user; }

} // namespace Core
