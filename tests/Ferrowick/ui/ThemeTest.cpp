#include "Ferrowick/ui/Theme.h"
#include "Platform/Symbols.h"
#include "common/Table.h"

#include <QApplication>

TEST(Theme, ColoursOfPressureWeightAndSections)
{
    EXPECT_EQ(pressureColor(Core::PressureLevel::normal), tint(Section::clean));
    EXPECT_EQ(pressureColor(Core::PressureLevel::warning), QColor(232, 168, 76));
    EXPECT_EQ(pressureColor(Core::PressureLevel::critical), QColor(226, 92, 92));
    QPalette dark;
    dark.setColor(QPalette::Window, Qt::black);
    QPalette light;
    light.setColor(QPalette::Window, Qt::white);
    EXPECT_EQ(weightColor(Core::AppGroup::Weight::high, dark), pressureColor(Core::PressureLevel::critical));
    EXPECT_EQ(weightColor(Core::AppGroup::Weight::medium, light), pressureColor(Core::PressureLevel::warning));
    // The low weight follows the scheme's secondary style.
    EXPECT_EQ(weightColor(Core::AppGroup::Weight::low, dark), Theme::secondary(dark));
    EXPECT_EQ(weightColor(Core::AppGroup::Weight::low, light), Theme::secondary(light));
    EXPECT_NE(Theme::secondary(dark), Theme::secondary(light));
    EXPECT_EQ(tint(Section::overview), QColor(142, 124, 243));
    EXPECT_EQ(tint(Section::guardTab), QColor(240, 136, 74));
}

TEST(Theme, EverySymbolInUseHasAnIcon)
{
    QStringList used{QStringLiteral("memorychip")};
    for (Section s : Sections::allCases())
        used << Sections::symbol(s);
    for (const QString &name : used) {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(Platform::Symbols::resourcePath(name).has_value());
        EXPECT_FALSE(Theme::symbol(name, Qt::white, 15, 1).isNull());
    }
    EXPECT_FALSE(Theme::applicationIcon(30, 2).isNull());
    EXPECT_EQ(Platform::Symbols::resourcePath("no.such.symbol"), std::nullopt);
}
