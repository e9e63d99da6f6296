/*
 * Searches a folder tree for runnable development projects and works out a command and a port
 * guess for each. scan() starts a Walk, which in every folder it lists tries launch
 * configurations, then package.json, then run.sh, and afterwards descends into the subfolders. The
 * results go through one shared set of ids, so the earliest project with an id is the one kept. A
 * package.json or launch.json that cannot be read or parsed yields no project, while run.sh counts
 * by its presence alone.
 */
#include "Core/ProjectDetector.h"

#include "Core/JsonValue.h"
#include "Core/PortGuesser.h"
#include "Core/Text.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace Core::ProjectDetector {

namespace {

// Entries must be lower case, because packageName() lowercases the folder name before looking it
// up.
const QSet<QString> &genericFolderNames()
{
    static const QSet<QString> names{
        QStringLiteral("desktop"),  QStringLiteral("web"),    QStringLiteral("app"), QStringLiteral("site"),
        QStringLiteral("frontend"), QStringLiteral("client"), QStringLiteral("ui"),  QStringLiteral("server"),
        QStringLiteral("backend"),  QStringLiteral("api"),    QStringLiteral("src"), QStringLiteral("packages"),
        QStringLiteral("apps"),
    };
    return names;
}

// The order is the priority: a package with both "start" and "dev" is run with "dev".
const QStringList &devScriptNames()
{
    static const QStringList names{QStringLiteral("dev"), QStringLiteral("start"), QStringLiteral("serve"),
                                   QStringLiteral("develop"), QStringLiteral("preview")};
    return names;
}

const QStringList &envFileNames()
{
    static const QStringList names{QStringLiteral(".env"), QStringLiteral(".env.local"),
                                   QStringLiteral(".env.development")};
    return names;
}

const QStringList &configFileNames()
{
    static const QStringList names{QStringLiteral("vite.config.ts"),  QStringLiteral("vite.config.js"),
                                   QStringLiteral("vite.config.mjs"), QStringLiteral("astro.config.mjs"),
                                   QStringLiteral("next.config.js"),  QStringLiteral("nuxt.config.ts")};
    return names;
}

// Lock file to runner; the first one present wins.
const QList<std::pair<QString, QString>> &lockFiles()
{
    static const QList<std::pair<QString, QString>> table{
        {QStringLiteral("pnpm-lock.yaml"), QStringLiteral("pnpm")},
        {QStringLiteral("yarn.lock"), QStringLiteral("yarn")},
        {QStringLiteral("bun.lockb"), QStringLiteral("bun")},
        {QStringLiteral("bun.lock"), QStringLiteral("bun")},
    };
    return table;
}

QString childPath(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

// Works on the text alone, without asking the disk. "/work/shop/web/" gives "/work/shop", "web"
// gives "." and "/" stays "/", because the loop leaves the last character in place.
QString parentPath(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    const auto slash = p.lastIndexOf(u'/');
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : p.left(slash);
}

// A file's text when it can be read and is valid UTF-8.
std::optional<QString> readText(const FileAccess &fm, const QString &path)
{
    const auto bytes = fm.contents(path);
    if (!bytes)
        return std::nullopt;
    // Stateless decoding treats a character cut off at the end of the file as an error instead of
    // holding it back for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    // decode() returns a proxy that does its work on conversion to QString. Declaring this as auto
    // would let hasError() be asked before anything was decoded.
    QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QJsonObject> readJsonObject(const FileAccess &fm, const QString &path)
{
    const auto bytes = fm.contents(path);
    if (!bytes)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

// Missing and undecodable files are left out, so the result can be shorter than the list of names
// and its positions do not match them.
QStringList readTexts(const FileAccess &fm, const QString &folder, const QStringList &names)
{
    QStringList texts;
    for (const QString &name : names) {
        const QString path = childPath(folder, name);
        if (!fm.fileExists(path))
            continue;
        if (auto text = readText(fm, path))
            texts << *text;
    }
    return texts;
}

// A declared name with a slash, such as "@team/web", is passed over in favour of the folder name.
// A generic folder name gets its parent in front: "/work/shop/web" becomes "shop/web", while
// "/work/shop" is just "shop".
QString packageName(const QJsonObject &package, const QString &folder)
{
    const auto declared = Json::string(package.value(QLatin1String("name")));
    if (declared && !declared->isEmpty() && !declared->contains(u'/'))
        return *declared;
    const QString last = Text::lastPathComponent(folder);
    if (genericFolderNames().contains(Text::lowercased(last)))
        return Text::lastPathComponent(parentPath(folder)) + u'/' + last;
    return last;
}

std::optional<Project> packageProject(const FileAccess &fm, const QString &folder, const QString &group)
{
    const auto package = readJsonObject(fm, childPath(folder, QStringLiteral("package.json")));
    if (!package)
        return std::nullopt;
    // A missing key yields an undefined value, so the object test below covers both absent and
    // malformed scripts.
    const QJsonValue scriptsValue = package->value(QLatin1String("scripts"));
    if (!scriptsValue.isObject())
        return std::nullopt;
    const QJsonObject scripts = scriptsValue.toObject();

    QString scriptName;
    QString body;
    // A candidate whose value is not a string is passed over and the next name is tried. A package
    // with none of these names, say only "build", gives no project.
    for (const QString &candidate : devScriptNames()) {
        if (auto text = Json::string(scripts.value(candidate))) {
            scriptName = candidate;
            body = *text;
            break;
        }
    }
    if (scriptName.isEmpty())
        return std::nullopt;

    // npm stands when none of the listed lock files is present. Only the package's own folder is
    // checked, so a lock file in a parent folder has no effect.
    QString runner = QStringLiteral("npm");
    for (const auto &[lockFile, lockRunner] : lockFiles()) {
        if (fm.fileExists(childPath(folder, lockFile))) {
            runner = lockRunner;
            break;
        }
    }

    // The environment texts may hold secrets: they go to the guess and
    // nowhere else.
    const auto port =
        PortGuesser::guess(body, readTexts(fm, folder, envFileNames()), readTexts(fm, folder, configFileNames()));
    // No quoting is needed, since both words come from the fixed tables above: pnpm-lock.yaml and
    // a "dev" script give "pnpm run dev".
    const QString command = runner + QStringLiteral(" run ") + scriptName;
    return Project(std::nullopt, packageName(*package, folder), Project::Kind::npm, folder, command, port, std::nullopt,
                   group);
}

// An unreadable run.sh still gives a project; the port guess then works from an empty text. The
// command is relative, so it only works when started in the project's cwd.
Project scriptProject(const FileAccess &fm, const QString &folder, const QString &group)
{
    const QString command = QStringLiteral("./run.sh");
    const QString text = readText(fm, childPath(folder, QStringLiteral("run.sh"))).value_or(QString());
    const auto port = PortGuesser::guess(text, {}, {});
    return Project(std::nullopt, Text::lastPathComponent(folder), Project::Kind::script, folder, command, port,
                   std::nullopt, group);
}

// The configuration's folder, with ${workspaceFolder} expanded; a relative
// folder is taken below the folder that holds .claude.
QString launchCwd(const QJsonValue &value, const QString &folder)
{
    const auto declared = Json::string(value);
    if (!declared)
        return folder;
    QString cwd = *declared;
    // Expansion comes before the absolute test, because "${workspaceFolder}/web" starts with "$"
    // and would be taken as relative. Below "/work/shop" it becomes "/work/shop/web", and "../api"
    // becomes "/work/api".
    cwd.replace(QStringLiteral("${workspaceFolder}"), folder);
    if (cwd.startsWith(u'/'))
        return cwd;
    // Only relative folders are cleaned; an absolute one is returned as written. The result is
    // part of the project's id, so two spellings of one folder count as different projects.
    return QDir::cleanPath(childPath(folder, cwd));
}

QList<Project> launchProjects(const FileAccess &fm, const QString &folder, const QString &group)
{
    const auto launch = readJsonObject(fm, childPath(folder, QStringLiteral(".claude/launch.json")));
    if (!launch)
        return {};
    const QJsonValue configurationsValue = launch->value(QLatin1String("configurations"));
    if (!configurationsValue.isArray())
        return {};
    const QJsonArray configurations = configurationsValue.toArray();
    // Checked before any project is built: one entry that is not an object discards the whole
    // file, whereas an object without a runtimeExecutable is merely skipped in the next loop.
    for (const QJsonValue &c : configurations) {
        if (!c.isObject())
            return {};
    }

    QList<Project> projects;
    for (const QJsonValue &c : configurations) {
        const QJsonObject config = c.toObject();
        const auto executable = Json::string(config.value(QLatin1String("runtimeExecutable")));
        if (!executable)
            continue;
        const QString cwd = launchCwd(config.value(QLatin1String("cwd")), folder);

        // Each word is quoted on its own, so the shell splits the joined line back into the same
        // words: "run" and "my app" become run 'my app'.
        QStringList words{shellQuote(*executable)};
        // toArray() gives an empty array when the member is missing or of another type, which
        // leaves the executable as the whole command.
        for (const QJsonValue &arg : config.value(QLatin1String("runtimeArgs")).toArray()) {
            if (auto text = Json::string(arg))
                words << shellQuote(*text);
        }
        const QString command = words.join(u' ');

        // Only a real port number is taken as given; anything else (0, too
        // large, a fraction) is treated like a missing port.
        std::optional<quint16> port;
        // The bounds guarantee that the narrowing to quint16 below loses nothing.
        if (auto given = Json::integer(config.value(QLatin1String("port")), 1, 65535))
            port = quint16(*given);
        else
            port = PortGuesser::guess(command, {}, {});

        const QString name = Json::string(config.value(QLatin1String("name"))).value_or(QStringLiteral("?"));
        // The text is stored without a check; Project::effectiveURL() decides later whether it can
        // be opened.
        const auto url = Json::string(config.value(QLatin1String("url")));
        projects << Project(std::nullopt, name, Project::Kind::launch, cwd, command, port, url, group);
    }
    return projects;
}

// The state of one scan, filled by aggregate initialization in scan(), so the order of the fields
// matters. The ids are those of the projects in found, and add() keeps the two in step.
struct Walk {
    const FileAccess &fm;
    int maxDepth;
    QString group;
    QList<Project> found;
    QSet<QString> ids;

    // Two launch configurations with the same folder and command but different names share an id,
    // so only the first is listed. The kind is part of the id, so a package and a run.sh in one
    // folder both stay.
    void add(const Project &p)
    {
        if (ids.contains(p.id))
            return;
        ids.insert(p.id);
        found << p;
    }

    // The root is depth 0, so a maxDepth of 0 examines the root alone and 1 adds its direct
    // subfolders.
    void folder(const QString &path, int depth)
    {
        if (depth > maxDepth)
            return;
        auto listed = fm.contentsOfDirectory(path);
        if (!listed)
            return;
        QStringList names = *listed;

        // The three checks are independent, and one folder can add projects from each. The launch
        // file is read from here because the loop below does not enter dot folders.
        if (names.contains(QStringLiteral(".claude"))) {
            for (const Project &p : launchProjects(fm, path, group))
                add(p);
        }
        if (names.contains(QStringLiteral("package.json"))) {
            if (auto p = packageProject(fm, path, group))
                add(*p);
        }
        if (names.contains(QStringLiteral("run.sh")))
            add(scriptProject(fm, path, group));

        // Sorting makes the order of the results, and which duplicate comes first, independent of
        // the order in which the disk lists entries.
        Text::plainSort(names);
        for (const QString &name : names) {
            if (skipped().contains(name) || name.startsWith(u'.'))
                continue;
            const QString child = childPath(path, name);
            bool isDirectory = false;
            // Leaving out symbolic links keeps a link to a parent folder from sending the walk
            // round in circles.
            if (!fm.fileExists(child, &isDirectory) || !isDirectory || fm.isSymbolicLink(child))
                continue;
            folder(child, depth + 1);
        }
    }
};

bool isPlainShellCharacter(char32_t c)
{
    // These characters have no special meaning to the shell inside a word, unlike a space, "$" or
    // "*", which lead to quoting.
    static const QString punctuation = QStringLiteral("-_./:=@%+,");
    if (QChar::isLetter(c) || QChar::isNumber(c))
        return true;
    // The range test must come before the cast, which keeps only the low 16 bits: U+E002D would
    // turn into "-" and pass as plain.
    return c < 0x80 && punctuation.contains(QChar(char16_t(c)));
}

} // namespace

// Names are matched with exact case. ProjectArtifacts uses this set too, so a name added here also
// hides that folder's contents from the artifact search and the last-change date.
const QSet<QString> &skipped()
{
    static const QSet<QString> names{
        QStringLiteral("node_modules"), QStringLiteral(".git"),      QStringLiteral("target"),
        QStringLiteral("dist"),         QStringLiteral("build"),     QStringLiteral(".next"),
        QStringLiteral("vendor"),       QStringLiteral("Library"),   QStringLiteral("Pods"),
        QStringLiteral("DerivedData"),  QStringLiteral(".venv"),     QStringLiteral("venv"),
        QStringLiteral("__pycache__"),  QStringLiteral(".cache"),    QStringLiteral("coverage"),
        QStringLiteral(".turbo"),       QStringLiteral(".nuxt"),     QStringLiteral(".svelte-kit"),
        QStringLiteral("out"),          QStringLiteral("tmp"),       QStringLiteral(".build"),
        QStringLiteral("Applications"), QStringLiteral("Downloads"),
    };
    return names;
}

QList<Project> scan(const QString &root, int maxDepth, const FileAccess &fm)
{
    // Every project found carries the root's own folder name as its group, however deep it lies.
    // The skip rules apply to children only, so a root that is itself called "build" is still
    // examined.
    Walk walk{fm, maxDepth, Text::lastPathComponent(root), {}, {}};
    walk.folder(root, 0);
    return walk.found;
}

QString shellQuote(const QString &text)
{
    // Empty text counts as not plain and becomes '', since an empty word would otherwise vanish
    // from the command line.
    bool plain = !text.isEmpty();
    // Whole code points are examined, so a letter outside the 16-bit range is judged as one
    // character rather than as two surrogates.
    for (char32_t c : text.toUcs4()) {
        if (!isPlainShellCharacter(c)) {
            plain = false;
            break;
        }
    }
    if (plain)
        return text;
    QString quoted = text;
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'.
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

} // namespace Core::ProjectDetector
