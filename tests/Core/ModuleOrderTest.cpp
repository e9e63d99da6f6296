/*
 * Checks the order in which modules are placed so that each follows the ones it reads. The
 * function under test returns either a list of positions or an error, and ordered() flattens both
 * into one string. A case can therefore state its names or its full message in the same column,
 * and an unexpected error shows up as text in the failure.
 */
#include "Core/ModuleOrder.h"

#include <gtest/gtest.h>

using Core::ModuleNode;
using Core::ModuleOrderError;

namespace {

// The names in the order found, or the error's message.
QString ordered(const QList<ModuleNode> &modules)
{
    const auto result = Core::moduleOrder(modules);
    if (const auto *error = std::get_if<ModuleOrderError>(&result))
        return error->message;
    QStringList names;
    // The result holds positions in the input list, not names, so they are looked up in the same
    // list that was passed in.
    for (qsizetype i : std::get<QList<qsizetype>>(result))
        names << modules[i].name;
    return names.join(u' ');
}

} // namespace

TEST(ModuleOrder, EachModuleComesAfterWhatItReadsAndOtherwiseKeepsItsPlace)
{
    struct Case {
        const char *what;
        QList<ModuleNode> modules;
        const char *expected;
    };
    // In the last case w waits for l. Once l is placed, w is ready and stands before g in the
    // list, so it goes next: l w g.
    const Case cases[] = {
        {"nothing", {}, ""},
        {"no reads keep the listed order", {{"a", {}}, {"b", {}}, {"c", {}}}, "a b c"},
        {"a reader listed first waits for what it reads",
         {{"localhost", {"projects", "docker"}}, {"projects", {}}, {"docker", {}}},
         "projects docker localhost"},
        {"a chain", {{"c", {"b"}}, {"b", {"a"}}, {"a", {}}}, "a b c"},
        {"what is ready earlier in the list goes first", {{"w", {"l"}}, {"l", {}}, {"g", {}}}, "l w g"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ordered(c.modules), QString::fromUtf8(c.expected)) << c.what;
}

TEST(ModuleOrder, AMissingModuleACircleOrATwiceListedNameIsAnErrorNamingThem)
{
    struct Case {
        const char *what;
        QList<ModuleNode> modules;
        const char *expected;
    };
    // In the last case x only leads into the circle and is not part of it. Following the reads
    // from x gives b, a, b, and the message names just that loop.
    const Case cases[] = {
        {"missing",
         {{"localhost", {"docker"}}},
         "The module \u201clocalhost\u201d reads \u201cdocker\u201d, which is not listed."},
        {"twice", {{"a", {}}, {"a", {}}}, "The module \u201ca\u201d is listed twice."},
        {"self", {{"a", {"a"}}}, "The modules read each other in a circle: a \u2192 a."},
        {"circle behind a waiting module",
         {{"x", {"b"}}, {"a", {"b"}}, {"b", {"a"}}},
         "The modules read each other in a circle: b \u2192 a \u2192 b."},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ordered(c.modules), QString::fromUtf8(c.expected)) << c.what;
}
