/*
 * Guards the table of sections: the raw names that convert to and from a section, the order, the
 * shortcuts, the texts and the grouping.
 */
#include "Ferrowick/model/Section.h"
#include "common/Table.h"

TEST(Section, RawValuesAreExact)
{
    struct Row {
        const char *name;
        std::optional<Section> expected;
    };
    // Matching is exact: a capital letter, a shortened name, an empty string or a leading space
    // gives no section, not the nearest one.
    TestTable::forEach<Row>({{"overview", Section::overview},
                             {"guardTab", Section::guardTab},
                             {"docker", Section::docker},
                             {"Docker", std::nullopt},
                             {"guard", std::nullopt},
                             {"", std::nullopt},
                             {" memory", std::nullopt}},
                            [](const Row &r) { EXPECT_EQ(Sections::fromRawValue(r.name), r.expected); });
    // Takes every section to its raw name and back, which would fail if two shared a name.
    for (Section s : Sections::allCases())
        EXPECT_EQ(Sections::fromRawValue(Sections::rawValue(s)), s);
}

TEST(Section, TableOrderShortcutsAndGroups)
{
    const auto &all = Sections::allCases();
    ASSERT_EQ(all.size(), 9);
    QString digits;
    // Joined in table order, so a missing, repeated or swapped digit breaks the comparison below.
    for (Section s : all)
        digits += Sections::shortcut(s);
    EXPECT_EQ(digits, "123456789");
    EXPECT_EQ(Sections::title(Section::guardTab), "Guard");
    EXPECT_EQ(Sections::subtitle(Section::projects),
              QString::fromUtf8("Detected projects \u2014 start, stop and open them"));
    EXPECT_EQ(Sections::symbol(Section::overview), "gauge.with.dots.needle.33percent");
    // The platform's own noun in the desktop's words.
    EXPECT_EQ(Sections::subtitle(Section::overview), "Your computer at a glance");
    EXPECT_EQ(Sections::subtitle(Section::localhost), "Every dev server listening on this computer");
    QList<Section> flattened;
    for (const auto &g : Sections::groups()) {
        for (Section s : g.sections) {
            EXPECT_EQ(Sections::groupTitle(s), g.title);
            flattened << s;
        }
    }
    // The groups laid end to end must give the table again, so no section is left out, listed
    // twice or out of order.
    EXPECT_EQ(flattened, all);
}
