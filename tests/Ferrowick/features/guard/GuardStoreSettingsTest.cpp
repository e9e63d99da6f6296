/*
 * Checks how the guard's settings survive the way to the settings file and back, including values
 * that are missing, out of range or damaged. A test puts values in the file, either through the
 * defaults or as raw text, opens the file afresh and builds a store on it. It then compares what
 * the store reports with what a separate reader finds on disk. Loading must never write, and a bad
 * value must cost no more than itself.
 */
#include "FakeMemoryHistory.h"
#include "Ferrowick/features/guard/GuardStore.h"
#include "Platform/session/UserDefaults.h"
#include "common/Table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using Core::QuitRule;

namespace {

// The order of the members matters: the path is built from the directory and the defaults from the
// path. The defaults sit behind a pointer so that a test can replace them and make the next store
// read the file again.
struct Fixture {
    QTemporaryDir dir;
    QString path = dir.path() + "/Ferrowick/Ferrowick.conf";
    std::unique_ptr<Platform::UserDefaults> defaults = std::make_unique<Platform::UserDefaults>(path);
    QList<Platform::Notifications::Request> posted;
    FakeMemoryHistory history;

    // The store gets plain pointers to the defaults and the history, which stay the fixture's.
    // After the defaults are replaced, a new store is needed to see them.
    std::unique_ptr<GuardStore> store()
    {
        GuardStore::Environment env;
        env.defaults = defaults.get();
        env.clock = [] { return Core::Date{1'700'000'000}; };
        env.poster = [this](const Platform::Notifications::Request &r) { posted.append(r); };
        env.history = &history;
        return std::make_unique<GuardStore>(env);
    }
    // What another reader of the file sees.
    Platform::UserDefaults reread() const { return Platform::UserDefaults(path); }
    // Goes through a new reader, so it shows what has reached the file and not what the store
    // holds in memory.
    QByteArray storedRules() const { return reread().value(GuardStore::quitRulesKey).toByteArray(); }
};

// Puts a hand-made settings file in place and reads it afresh.
void writeSettings(Fixture &f, const QByteArray &lines)
{
    // Opening a file for writing doesn't create its directory, so that comes first.
    QDir().mkpath(QFileInfo(f.path).path());
    QFile file(f.path);
    // A failed assertion here returns only from this helper; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[General]\n" + lines + "\n");
    file.close();
    f.defaults = std::make_unique<Platform::UserDefaults>(f.path);
}

QList<QuitRule> rulesIn(const QByteArray &data) { return Core::decodeQuitRules(data).rules; }

} // namespace

TEST(GuardSettings, NothingStoredGivesDefaultsAndWritesNothing)
{
    Fixture f;
    auto s = f.store();
    EXPECT_TRUE(s->pressureAlerts());
    EXPECT_TRUE(s->leakAlerts());
    EXPECT_EQ(s->autoQuitOrphansMinutes(), 0);
    EXPECT_TRUE(s->quitRules().isEmpty());
    EXPECT_TRUE(s->meetingApps().isEmpty());
    EXPECT_FALSE(s->meetingActive());
    EXPECT_TRUE(s->meetingSuspended().isEmpty());
    // The defaults come from the code alone; reading them must not leave them in the file.
    EXPECT_TRUE(f.reread().value(GuardStore::pressureAlertsKey).isNull());
    EXPECT_FALSE(f.reread().contains(GuardStore::quitRulesKey));
}

TEST(GuardSettings, BooleansAreOnlyTrueOrFalse)
{
    struct Case {
        QVariant stored;
        bool expected;
    };
    // Only false and the exact text "false" switch an alert off. "no", 0, "0" and "FALSE" are not
    // recognised, so the alerts keep their initial value, which is on.
    const QList<Case> cases = {
        {false, false}, {true, true}, {"false", false}, {"no", true}, {0, true}, {"0", true}, {"FALSE", true},
    };
    for (const Case &c : cases) {
        Fixture f;
        f.defaults->set(GuardStore::pressureAlertsKey, c.stored);
        f.defaults->set(GuardStore::leakAlertsKey, c.stored);
        f.defaults->set(GuardStore::meetingActiveKey, c.stored);
        // Opening the file again sends each value through its stored form, as after a restart.
        f.defaults = std::make_unique<Platform::UserDefaults>(f.path);
        auto s = f.store();
        EXPECT_EQ(s->pressureAlerts(), c.expected) << c.stored.toString().toStdString();
        EXPECT_EQ(s->leakAlerts(), c.expected) << c.stored.toString().toStdString();
        // Meeting Mode's absent value is off: only a stored true turns it on.
        EXPECT_EQ(s->meetingActive(), c.expected && c.stored.toString() == "true") << c.stored.toString().toStdString();
    }
}

TEST(GuardSettings, OrphanMinutesAreClampedOnReadAndWrite)
{
    struct Case {
        QVariant stored;
        qint64 expected;
    };
    // The range is 0 to 1440, a day in minutes: -5 becomes 0 and 100000 becomes 1440. Text that is
    // no whole number, such as "12.5", counts as 0 and isn't rounded.
    const QList<Case> cases = {
        {15, 15}, {-5, 0}, {100000, 1440}, {"abc", 0}, {"12.5", 0}, {QString::number(INT64_MAX), 1440},
    };
    for (const Case &c : cases) {
        Fixture f;
        f.defaults->set(GuardStore::autoQuitOrphansMinutesKey, c.stored);
        f.defaults = std::make_unique<Platform::UserDefaults>(f.path);
        EXPECT_EQ(f.store()->autoQuitOrphansMinutes(), c.expected) << c.stored.toString().toStdString();
    }
    Fixture f;
    auto s = f.store();
    s->setAutoQuitOrphansMinutes(INT64_MAX);
    EXPECT_EQ(s->autoQuitOrphansMinutes(), 1440);
    // The limit is applied before writing, so the file holds 1440 and not the number passed in.
    EXPECT_EQ(f.reread().integerValue(GuardStore::autoQuitOrphansMinutesKey), 1440);
    s->setAutoQuitOrphansMinutes(INT64_MIN);
    EXPECT_EQ(s->autoQuitOrphansMinutes(), 0);
}

TEST(GuardSettings, EveryAssignmentIsWrittenButOnlyChangesNotify)
{
    Fixture f;
    auto s = f.store();
    QSignalSpy pressure(s.get(), &GuardStore::pressureAlertsChanged);
    QSignalSpy apps(s.get(), &GuardStore::meetingAppsChanged);
    s->setPressureAlerts(true); // equal to the initial value: written, silent
    EXPECT_EQ(f.reread().boolValue(GuardStore::pressureAlertsKey), true);
    EXPECT_EQ(pressure.count(), 0);
    s->setPressureAlerts(false);
    EXPECT_EQ(pressure.count(), 1);
    s->setLeakAlerts(false);
    s->setMeetingApps({"org.example.Chat", "org.example.Mail"});
    // The same list a second time raises no signal, which is why the count below is 1.
    s->setMeetingApps({"org.example.Chat", "org.example.Mail"});
    EXPECT_EQ(apps.count(), 1);

    f.defaults = std::make_unique<Platform::UserDefaults>(f.path);
    auto again = f.store();
    EXPECT_FALSE(again->pressureAlerts());
    EXPECT_FALSE(again->leakAlerts());
    EXPECT_EQ(again->meetingApps(), (QStringList{"org.example.Chat", "org.example.Mail"}));
}

TEST(GuardSettings, MeetingListsAreArraysOfStrings)
{
    struct Row {
        const char *name;
        QByteArray stored;
        QStringList list;
    };
    // The settings format splits an unquoted value at its commas. So the array of two must be
    // quoted to stay one text, the array of one needs no quotes, and the plain list arrives
    // already split. A lone path is neither an array nor a list and gives nothing.
    TestTable::forEach<Row>(
        {
            // Also how older versions wrote a list of one item.
            {"plain string", "/opt/chat", {}},
            {"array", R"("[\"/opt/chat\",\"/opt/mail\"]")", {"/opt/chat", "/opt/mail"}},
            {"array of one", R"([\"/opt/chat\"])", {"/opt/chat"}},
            {"older list", "/opt/chat, /opt/mail", {"/opt/chat", "/opt/mail"}},
            {"not an array", R"("{\"a\":1}")", {}},
        },
        [](const Row &row) {
            // Both lists follow the same rules, so each row runs for each key, in a fixture of its
            // own.
            for (const QString &key : {GuardStore::meetingAppsKey, GuardStore::meetingSuspendedKey}) {
                Fixture f;
                writeSettings(f, key.toUtf8() + "=" + row.stored);
                auto s = f.store();
                EXPECT_EQ(key == GuardStore::meetingAppsKey ? s->meetingApps() : s->meetingSuspended(), row.list)
                    << key.toStdString();
            }
        });
}

TEST(GuardSettings, AnOlderListBecomesAnArrayAtItsNextWrite)
{
    Fixture f;
    writeSettings(f, "meetingApps=org.example.Chat, org.example.Mail");
    auto s = f.store();
    EXPECT_EQ(s->meetingApps(), (QStringList{"org.example.Chat", "org.example.Mail"}));
    // The type tells the two forms apart: a split list comes back as QStringList, an array as a
    // single text.
    EXPECT_EQ(f.reread().value(GuardStore::meetingAppsKey).typeId(), QMetaType::QStringList); // loading wrote nothing
    s->setMeetingApps({"org.example.Chat"});
    EXPECT_EQ(f.reread().value(GuardStore::meetingAppsKey), QString(R"(["org.example.Chat"])"));
    EXPECT_EQ(f.store()->meetingApps(), QStringList{"org.example.Chat"});
}

TEST(GuardSettings, RuleEditsWriteTheWholeListEachTime)
{
    Fixture f;
    auto s = f.store();
    QSignalSpy changed(s.get(), &GuardStore::quitRulesChanged);
    const QuitRule chat{"org.example.Chat", "Chat", 30};
    const QuitRule mail{"org.example.Mail", "Mail", 60};

    s->setQuitRules({chat});
    EXPECT_EQ(rulesIn(f.storedRules()), QList<QuitRule>{chat});
    s->setQuitRules({chat, mail});
    EXPECT_EQ(rulesIn(f.storedRules()), (QList<QuitRule>{chat, mail}));
    QuitRule longer = chat;
    longer.minutes = 45;
    s->setQuitRules({longer, mail});
    EXPECT_EQ(rulesIn(f.storedRules()), (QList<QuitRule>{longer, mail}));
    s->setQuitRules({mail});
    EXPECT_EQ(rulesIn(f.storedRules()), QList<QuitRule>{mail});
    s->setQuitRules({mail});
    // Five assignments, but the last equals the one before it, so only four count as changes.
    EXPECT_EQ(changed.count(), 4);

    // Exactly the three keys, minutes as a whole number.
    const QJsonObject stored = QJsonDocument::fromJson(f.storedRules()).array().first().toObject();
    // QJsonObject returns its keys sorted, so this order says nothing about the order in the file.
    EXPECT_EQ(stored.keys(), (QStringList{"bundleID", "minutes", "name"}));
    // Minutes stored as text would be dropped by the next load, as the test of bad elements shows.
    EXPECT_TRUE(stored.value("minutes").isDouble());
}

TEST(GuardSettings, RuleMinutesAreClamped)
{
    Fixture f;
    auto s = f.store();
    // Rule minutes run from 5 to 480: 1 and INT64_MIN are raised to 5, 100000 is cut to 480, and
    // 30 stays.
    s->setQuitRules({{"a", "A", 1}, {"b", "B", 100000}, {"c", "C", INT64_MIN}, {"d", "D", 30}});
    QList<qint64> minutes;
    for (const QuitRule &r : rulesIn(f.storedRules()))
        minutes.append(r.minutes);
    EXPECT_EQ(minutes, (QList<qint64>{5, 480, 5, 30}));
}

TEST(GuardSettings, BadRuleElementsAreDroppedAndTheRestKept)
{
    Fixture f;
    // An element needs a text ID and whole-number minutes; missing, text or fractional minutes
    // drop it. Minutes out of range don't: the last element's 2 becomes 5. Its ID repeats the
    // first one's, and both are kept.
    f.defaults->set(GuardStore::quitRulesKey, QByteArray(R"([
        {"bundleID": "org.example.Chat", "name": "Chat", "minutes": 30},
        {"bundleID": "org.example.Mail", "name": "Mail"},
        {"bundleID": "org.example.Docs", "name": "Docs", "minutes": "30"},
        {"bundleID": 7, "name": "Seven", "minutes": 30},
        {"bundleID": "org.example.Half", "name": "Half", "minutes": 30.5},
        "not a rule",
        {"bundleID": "org.example.Chat", "name": "Old name", "minutes": 2}
    ])"));
    f.defaults = std::make_unique<Platform::UserDefaults>(f.path);
    auto s = f.store();
    EXPECT_EQ(s->quitRules(), (QList<QuitRule>{{"org.example.Chat", "Chat", 30}, {"org.example.Chat", "Old name", 5}}));
    // Reading sets nothing aside: the list was readable.
    s->setQuitRules({});
    EXPECT_FALSE(f.reread().contains(GuardStore::quitRulesBackupKey));
}

TEST(GuardSettings, UnreadableRulesAreSetAsideBeforeTheFirstWrite)
{
    // The backup of a list is stored as this version stores lists.
    const auto backupIn = [](const Platform::UserDefaults &d) {
        // A list saved as backup is stored as array text, so it is decoded before it is compared
        // with the original. The other kinds are compared as they stand.
        const auto list = d.stringListValue(GuardStore::quitRulesBackupKey);
        return list ? QVariant(*list) : d.value(GuardStore::quitRulesBackupKey);
    };
    // Three ways to be unreadable: broken JSON, valid JSON that isn't an array, and a list of
    // strings where a single value belongs.
    for (const QVariant &garbage :
         {QVariant(QByteArray("{not json")), QVariant(QString("{\"a\":1}")), QVariant(QStringList{"x", "y"})}) {
        Fixture f;
        // Written the way older versions wrote their settings.
        QSettings(f.path, QSettings::IniFormat).setValue(GuardStore::quitRulesKey, garbage);
        f.defaults = std::make_unique<Platform::UserDefaults>(f.path);
        auto s = f.store();
        EXPECT_TRUE(s->quitRules().isEmpty());
        // Loading writes nothing; the value stays as it was.
        EXPECT_EQ(f.reread().value(GuardStore::quitRulesKey), garbage);
        EXPECT_FALSE(f.reread().contains(GuardStore::quitRulesBackupKey));

        const QuitRule chat{"org.example.Chat", "Chat", 30};
        // The first write replaces the unreadable value, so this is the last moment to copy it to
        // the backup key.
        s->setQuitRules({chat});
        EXPECT_EQ(backupIn(f.reread()), garbage);
        EXPECT_EQ(rulesIn(f.storedRules()), QList<QuitRule>{chat});
        // The next write has a readable list before it: the backup stays.
        s->setQuitRules({});
        EXPECT_EQ(backupIn(f.reread()), garbage);
    }
}

TEST(GuardSettings, LeakWindowFromTheDebugKey)
{
    struct Case {
        QVariant stored;
        double window;
        qint64 minPoints;
    };
    // For a stored number of minutes the window is 60 s each, up to a day. The points needed are
    // window / 30 - 2 but at least 4: 240 s gives 6, 600 s gives 18, 120 s would give 2 and gets
    // 4. Zero, negative or unreadable values give the normal 2700 s and 80 points.
    const QList<Case> cases = {
        {1, 60, 4},
        {2, 120, 4},
        {3, 180, 4},
        {4, 240, 6},
        {10, 600, 18},
        {0, 2700, 80},
        {-7, 2700, 80},
        {"x", 2700, 80},
        {QVariant(), 2700, 80},
        {5000, 86400, 2878},
        {QString::number(INT64_MAX), 86400, 2878},
    };
    for (const Case &c : cases) {
        Fixture f;
        // The invalid variant stands for an absent key, so nothing is written for it.
        if (c.stored.isValid())
            f.defaults->set(GuardStore::debugLeakWindowMinutesKey, c.stored);
        const auto config = f.store()->leakConfig();
        EXPECT_EQ(config.window, c.window) << c.stored.toString().toStdString();
        EXPECT_EQ(config.minPoints, c.minPoints) << c.stored.toString().toStdString();
        // The other thresholds don't follow the window. The slope is 1 GiB an hour.
        EXPECT_EQ(config.minSlopeBytesPerHour, 1073741824.0);
        EXPECT_EQ(config.minR2, 0.8);
        EXPECT_EQ(config.maxSingleJumpFraction, 0.5);
    }
}

TEST(GuardSettings, NotificationsHaveOneForm)
{
    Fixture f;
    auto s = f.store();
    s->post("rule-org.example.Chat", "Quit Chat", "It wasn't used for 30 minutes.");
    // The bundle ID alone decides the form: with one, the request is of the "app" category and
    // carries the ID in userInfo; without one, it is "info" and userInfo stays empty.
    s->post("pressure", "Memory pressure is warning", "Chat is using 2 GB. Quit it to free memory.",
            QString("org.example.Chat"));
    ASSERT_EQ(f.posted.size(), 2);
    const auto &info = f.posted[0];
    EXPECT_EQ(info.identifier, "rule-org.example.Chat");
    EXPECT_EQ(info.title, "Quit Chat");
    EXPECT_EQ(info.body, "It wasn't used for 30 minutes.");
    EXPECT_EQ(info.categoryIdentifier, "info");
    EXPECT_TRUE(info.userInfo.isEmpty());
    EXPECT_TRUE(info.sound);
    const auto &app = f.posted[1];
    EXPECT_EQ(app.categoryIdentifier, "app");
    EXPECT_EQ(app.userInfo, (QVariantMap{{"bundleID", "org.example.Chat"}}));
    EXPECT_TRUE(app.sound);
}

TEST(GuardSettings, ADamagedFileKeepsWhatIsSound)
{
    Fixture f;
    QDir().mkpath(QFileInfo(f.path).path());
    QFile file(f.path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Broken text before the section and a broken value inside it must not hide the keys around
    // them. The two unusable values fall back to on and 0, while pressureAlerts, which is stored
    // off, is still read.
    file.write("\x01\xff\xfe garbage [[[\n"
               "[General]\n"
               "pressureAlerts=false\n"
               "leakAlerts=@Variant(\\0\\0\\0\\x7f\\0\\0\n"
               "autoQuitOrphansMinutes=not a number\n"
               "meetingApps=org.example.Chat\n");
    file.close();
    f.defaults = std::make_unique<Platform::UserDefaults>(f.path);
    auto s = f.store();
    EXPECT_FALSE(s->pressureAlerts());
    EXPECT_TRUE(s->leakAlerts());
    EXPECT_EQ(s->autoQuitOrphansMinutes(), 0);
    EXPECT_TRUE(s->quitRules().isEmpty());
    // The guard goes on working and writing.
    s->setQuitRules({{"org.example.Chat", "Chat", 30}});
    // Writing the rules must keep the other keys, so the stored false is still there afterwards.
    EXPECT_EQ(f.reread().value(GuardStore::pressureAlertsKey).toString(), "false");
    EXPECT_EQ(Core::decodeQuitRules(f.storedRules()).rules.size(), 1);
}
