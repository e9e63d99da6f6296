/*
 * Pins down how a project forms its id, which address it offers to open, how its kinds map to
 * names, and how lists of projects are written to JSON and read back. The writing and reading
 * cases belong together: what listToJson produces must come back equal from listFromJson. The
 * reader is strict and returns either the whole list or nothing, so a single bad entry cannot
 * quietly shorten it.
 */
#include "Core/Project.h"
#include "common/Table.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

using Core::Project;
namespace ProjectKinds = Core::ProjectKinds;

TEST(Project, IdIsFormedFromKindFolderAndCommandWhenLeftOut)
{
    // With no id given, one is joined from the kind, the folder and the command. An id that is
    // given, like "mine" below, is kept as it is. Name, port and group play no part in the formed
    // id.
    const Project p(std::nullopt, "shop", Project::Kind::npm, "/Users/me/code/shop", "npm run dev", 5173, std::nullopt,
                    "code");
    EXPECT_EQ(p.id, "npm|/Users/me/code/shop|npm run dev");
    const Project given("mine", "shop", Project::Kind::custom, "/x", "make", std::nullopt, std::nullopt, "Manual");
    EXPECT_EQ(given.id, "mine");
    EXPECT_EQ(Project(std::nullopt, "x", Project::Kind::custom, "/x", "make", {}, {}, "Manual").id, "custom|/x|make");
}

TEST(Project, KindsHaveTheirNamesAsRawValues)
{
    const QList<Project::Kind> expected{Project::Kind::npm, Project::Kind::launch, Project::Kind::script,
                                        Project::Kind::custom};
    EXPECT_EQ(ProjectKinds::allCases(), expected);
    QStringList raw;
    for (auto k : ProjectKinds::allCases()) {
        raw << ProjectKinds::rawValue(k);
        EXPECT_EQ(ProjectKinds::fromRawValue(ProjectKinds::rawValue(k)), k);
    }
    // These names appear in formed ids and in the JSON, so renaming one would change ids and make
    // lists written earlier unreadable. Matching is exact, capitals included.
    EXPECT_EQ(raw, QStringList({"npm", "launch", "script", "custom"}));
    EXPECT_EQ(ProjectKinds::fromRawValue("NPM"), std::nullopt);
    EXPECT_EQ(ProjectKinds::fromRawValue(""), std::nullopt);
}

TEST(Project, EffectiveURL)
{
    struct Row {
        const char *name;
        std::optional<QString> url;
        std::optional<quint16> port;
        std::optional<QString> expected;
    };
    TestTable::forEach<Row>(
        {
            {"ftp url does not fall back to the port", "ftp://example.test/x", 3000, std::nullopt},
            {"upper-case scheme kept as stored", "HTTP://Example.test:8080/a", 3000, "HTTP://Example.test:8080/a"},
            {"https", "https://app.localhost/", std::nullopt, "https://app.localhost/"},
            {"no url, port", std::nullopt, 8080, "http://localhost:8080"},
            {"no url, no port", std::nullopt, std::nullopt, std::nullopt},
            {"no host", "http://", 3000, std::nullopt},
            {"not a url at all", "localhost:3000", 3000, std::nullopt},
            {"empty url", "", 3000, std::nullopt},
            {"javascript", "javascript:alert(1)", std::nullopt, std::nullopt},
            {"file", "file:///etc/passwd", std::nullopt, std::nullopt},
            {"space in the host", "http://local host:3000", std::nullopt, std::nullopt},
        },
        [](const Row &r) {
            const Project p(std::nullopt, "p", Project::Kind::custom, "/p", "run", r.port, r.url, "Manual");
            EXPECT_EQ(p.effectiveURL(), r.expected);
        });
}

TEST(Project, CustomProjectsRoundTripThroughJson)
{
    // The last project has port 0, which must come back as 0 and not as an absent port.
    const QList<Project> projects{
        Project(std::nullopt, "api", Project::Kind::custom, "/srv/api", "make run", 8080, std::nullopt, "Manual"),
        Project("x", "docs", Project::Kind::custom, "/srv/docs", "hugo server", std::nullopt,
                "http://docs.localhost:1313", "Manual"),
        Project(std::nullopt, "zero", Project::Kind::launch, "/z", "z", 0, std::nullopt, "g"),
    };
    const QByteArray json = Project::listToJson(projects);
    EXPECT_EQ(Project::listFromJson(json), projects);

    // Absent optionals are left out, not written as null.
    const QJsonObject first = QJsonDocument::fromJson(json).array().at(0).toObject();
    EXPECT_FALSE(first.contains("url"));
    EXPECT_EQ(first.value("port").toInt(), 8080);
    EXPECT_EQ(first.value("kind").toString(), "custom");
    // Seven of the eight fields are there, with only url absent. The id is written even though it
    // was left out above, since the constructor had already formed it.
    QStringList keys = first.keys();
    keys.sort();
    EXPECT_EQ(keys, QStringList({"command", "cwd", "group", "id", "kind", "name", "port"}));
}

TEST(Project, ReadsCustomProjectsStrictly)
{
    // The closing brace is left off so that a row can add members before closing the object: good
    // + ,"port":0}.
    const QByteArray good = R"({"id":"a","name":"A","kind":"custom","cwd":"/a","command":"run","group":"Manual")";
    struct Row {
        const char *name;
        QByteArray entry;
        bool accepted;
    };
    // A port may be absent, null or a whole number from 0 to 65535. 65536 is refused instead of
    // wrapping round to 0. A required member that is missing, null or of the wrong type is refused
    // as well, while unknown keys do no harm.
    TestTable::forEach<Row>(
        {
            {"all required", good + "}", true},
            {"unknown keys ignored", good + R"(,"extra":[1,2]})", true},
            {"null port and url are absent", good + R"(,"port":null,"url":null})", true},
            {"port 0", good + R"(,"port":0})", true},
            {"port 65535", good + R"(,"port":65535})", true},
            {"port 65536", good + R"(,"port":65536})", false},
            {"negative port", good + R"(,"port":-1})", false},
            {"fractional port", good + R"(,"port":80.5})", false},
            {"port as text", good + R"(,"port":"80"})", false},
            {"url as number", good + R"(,"url":1})", false},
            {"unknown kind", R"({"id":"a","name":"A","kind":"docker","cwd":"/a","command":"r","group":"g"})", false},
            {"missing group", R"({"id":"a","name":"A","kind":"npm","cwd":"/a","command":"r"})", false},
            {"missing id", R"({"name":"A","kind":"npm","cwd":"/a","command":"r","group":"g"})", false},
            {"null name", R"({"id":"a","name":null,"kind":"npm","cwd":"/a","command":"r","group":"g"})", false},
            {"command as array", R"({"id":"a","name":"A","kind":"npm","cwd":"/a","command":["r"],"group":"g"})", false},
            {"not an object", R"("a")", false},
        },
        [&](const Row &r) {
            // A valid entry goes in front of the one under test. A refused entry must therefore
            // take the valid one down with it, and an accepted list must hold both.
            const auto list = Project::listFromJson("[" + good + "}," + r.entry + "]");
            EXPECT_EQ(list.has_value(), r.accepted);
            if (list) {
                EXPECT_EQ(list->size(), 2);
            }
        });
}

TEST(Project, MalformedDocumentsGiveNothing)
{
    for (const QByteArray &json : {QByteArray(""), QByteArray("{}"), QByteArray("[1"), QByteArray("null"),
                                   QByteArray("// x\n[]"), QByteArray("\xff\xfe")})
        EXPECT_EQ(Project::listFromJson(json), std::nullopt) << json.toStdString();
    // An empty list is a valid document and differs from no result, so a caller can tell "no
    // projects" from "could not be read".
    EXPECT_EQ(Project::listFromJson("[]"), QList<Project>{});
}

TEST(Project, EqualityAndHashCoverEveryField)
{
    const Project base("i", "n", Project::Kind::npm, "/c", "cmd", 1, "http://u", "g");
    QList<Project> variants;
    // Each round changes one of the eight fields and leaves the rest, the id included, as in base.
    // A new field needs its own case here, a higher loop bound and a larger count below.
    for (int i = 0; i < 8; ++i) {
        Project p = base;
        switch (i) {
        case 0: p.id = "j"; break;
        case 1: p.name = "m"; break;
        case 2: p.kind = Project::Kind::script; break;
        case 3: p.cwd = "/d"; break;
        case 4: p.command = "other"; break;
        case 5: p.port = std::nullopt; break;
        case 6: p.url = std::nullopt; break;
        case 7: p.group = "h"; break;
        }
        EXPECT_NE(p, base) << i;
        variants << p;
    }
    QSet<Project> set(variants.begin(), variants.end());
    set.insert(base);
    set.insert(base);
    // The eight variants differ from one another and from base, and the second insertion of base
    // adds nothing: 8 + 1 = 9.
    EXPECT_EQ(set.size(), 9);
}
