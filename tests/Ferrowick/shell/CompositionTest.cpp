/*
 * Checks how feature modules are joined into an app model: a feature from outside the standard
 * list can take part fully, and a list that cannot be built is refused whole. Each test makes a
 * Bare and hands its model to Composition::compose; a WindowState, and a MainWindow over it, come
 * only after that, because they show the pages the modules registered. Two tests also drive a
 * Sampler by hand, so that a FewProcesses reading travels as a pass to the scratch feature's store
 * or page. The modules made by named() serve only the lists meant to fail.
 */
#include "Ferrowick/app/AppDelegate.h"
#include "Ferrowick/app/FeatureList.h"
#include "Ferrowick/engine/Sampler.h"
#include "Ferrowick/engine/SamplerSources.h"
#include "Ferrowick/features/localhost/LocalhostStore.h"
#include "Ferrowick/shell/CommandRegistry.h"
#include "Ferrowick/shell/FeatureCatalog.h"
#include "Ferrowick/shell/MainWindow.h"
#include "Ferrowick/shell/Sidebar.h"
#include "Ferrowick/shell/WindowState.h"
#include "Ferrowick/ui/PageHeader.h"
#include "TestModel.h"
#include "common/Table.h"
#include "common/TempHome.h"
#include "scratch/ScratchFeature.h"

#include <QCoroTask>
#include <QLabel>
#include <gtest/gtest.h>

namespace {

// A model over the test's own services with nothing installed yet.
struct Bare {
    // The order of these three matters: the services use a file under the home and the model uses
    // the services, so they are destroyed in reverse, the model first and the folder last.
    TempHome home;
    std::unique_ptr<TestEnvironment> services;
    std::unique_ptr<AppModel> model;
    explicit Bare(const std::optional<QString> &initialSection = std::nullopt)
    {
        const QString file = home.configHome() + QStringLiteral("/Ferrowick/Ferrowick.conf");
        services = std::make_unique<TestEnvironment>(file);
        // Stored before the model is made, so whatever reads the setting later finds it. With
        // nullopt the key is left unset, which is a case of its own in the first-page test.
        if (initialSection)
            services->own->set(QStringLiteral("initialSection"), *initialSection);
        model = std::make_unique<AppModel>(services->environment());
    }
};

// Parts that only the modules below provide or need.
struct Alpha {};
struct Beta {};
// The expected message of the first failing case spells out this type's name, so renaming it means
// changing that text too.
struct Nowhere {};

// A module that builds nothing, named, needing and providing as told (it is
// never built: each list it is in cannot be).
class Named final : public FeatureModule {
public:
    Named(QString name, QList<PartType> needs, QList<PartType> provides)
        : name_(std::move(name)), needs_(std::move(needs)), provides_(std::move(provides))
    {
    }
    QString name() const override { return name_; }
    QList<PartType> needs() const override { return needs_; }
    QList<PartType> provides() const override { return provides_; }
    void build(AppModel &) override {}

private:
    QString name_;
    QList<PartType> needs_;
    QList<PartType> provides_;
};

Feature named(const char *name, QList<PartType> needs, QList<PartType> provides = {})
{
    // The lambda copies the two lists but only the pointer of the name, so callers must pass a
    // string that outlives the Feature, such as a literal. Each call makes a fresh module.
    return {[=] { return std::make_unique<Named>(QString::fromLatin1(name), needs, provides); }, nullptr};
}

// A machine of a few processes, read as often as the test asks.
class FewProcesses final : public SamplerSources {
public:
    // Public so that a test can change it between ticks. Each reading takes its own copy, so a
    // later change shows up only in the next pass.
    QList<Core::ProcessSample> processes;
    ProcessReading readProcesses(std::optional<qint32>) override
    {
        ProcessReading reading;
        reading.processes = processes;
        return reading;
    }
    Core::MemoryStats readMemory() override { return Core::MemoryStats::zero; }
    QSet<qint32> launchdPIDs(qint64) override { return {}; }
    // Fixed values here and below keep the results independent of the user and machine running the
    // test.
    quint32 userID() const override { return 501; }
    QString homeDirectory() const override { return QStringLiteral("/home/dev"); }
    qint32 ownPID() const override { return 4242; }
};

QStringList commandIDs(AppModel &model, WindowState &state)
{
    QStringList ids;
    for (const PaletteCommand &command : CommandRegistry::commands(model, state))
        ids << command.id;
    return ids;
}

} // namespace

TEST(Composition, ATestOnlyFeaturePlugsInItsPageSidebarEntryCommandAndPassHandler)
{
    Bare bare;
    AppModel &model = *bare.model;
    // Listed first: it is still built after the module that provides what it
    // needs.
    ASSERT_EQ(Composition::compose(model, QList<Feature>{scratchFeature()} + standardFeatures()), std::nullopt);
    // indexOf gives -1 for a missing name, so the comparison also fails if the scratch module was
    // not built at all.
    const QStringList built = model.moduleNames();
    EXPECT_GT(built.indexOf("scratch"), built.indexOf("localhost"));

    // Declared before the window, which refers to it, so that it is destroyed after the window.
    WindowState state(model);
    MainWindow window(model, state);
    SidebarItem *row = window.sidebar()->item(scratchSection);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(), "Scratch");
    // Tenth in rank: no digit of its own, and the nine others keep theirs.
    EXPECT_EQ(row->shortcutHint(), "");
    EXPECT_EQ(window.sidebar()->item(Section::guardTab)->shortcutHint(), "Ctrl+9");

    // The window already exists here, so the checks that follow show it reacting to a change of
    // selection, not just starting on the right page.
    state.setSelection(scratchSection);
    EXPECT_EQ(window.page()->objectName(), "scratchPage");
    EXPECT_EQ(window.header()->title().title, "Scratch");
    EXPECT_TRUE(row->isSelected());

    const QStringList ids = commandIDs(model, state);
    EXPECT_TRUE(ids.contains("go.scratch"));
    EXPECT_TRUE(ids.contains("scratch.poke"));
    const auto link = AppDelegate::parseDeepLink("ferrowick://scratch", model.get<FeatureCatalog>());
    ASSERT_TRUE(link.has_value());
    EXPECT_EQ(link->section, scratchSection);

    // Its handler hears each pass, after the server rows it reads were built.
    Sampler sampler(model.passes(), std::make_unique<FewProcesses>());
    // Blocks until the tick's coroutine has finished, so the counts below are read after the pass
    // was handled.
    QCoro::waitFor(sampler.tick(false));
    const ScratchStore &store = model.get<ScratchStore>();
    EXPECT_EQ(store.passes, 1);
    EXPECT_EQ(store.rowsSeen, model.get<ServerRows>().rowsOf(model.passes().latest()).size());
}

// Its reading is taken by the sampler with every other, off the GUI thread,
// and comes to its page with the pass.
TEST(Composition, ATestOnlyFeatureAddsAReadingOfItsOwnThatItsPageShows)
{
    Bare bare;
    AppModel &model = *bare.model;
    ASSERT_EQ(Composition::compose(model, standardFeatures() << scratchFeature()), std::nullopt);
    // A plain pointer is kept because the sampler takes ownership below, while the test still has
    // to edit the list. It is valid only as long as the sampler lives.
    auto *sources = new FewProcesses;
    for (qint32 pid : {100, 101, 102}) {
        Core::ProcessSample p;
        p.pid = pid;
        sources->processes << p;
    }
    Sampler sampler(model.passes(), std::unique_ptr<SamplerSources>(sources));

    WindowState state(model);
    MainWindow window(model, state);
    state.setSelection(scratchSection);
    auto *page = qobject_cast<QLabel *>(window.page());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->text(), "Pass 0 saw 0 processes");
    QCoro::waitFor(sampler.tick(false));
    EXPECT_EQ(page->text(), "Pass 1 saw 3 processes");
    // Drops pid 102 and leaves 100 and 101, so the next pass counts two. Changed only while no
    // tick is running.
    sources->processes.removeLast();
    QCoro::waitFor(sampler.tick(false));
    EXPECT_EQ(page->text(), "Pass 2 saw 2 processes");
}

TEST(Composition, AModuleListThatCannotBeBuiltIsAnErrorAtStartAndBuildsNothing)
{
    struct Case {
        const char *what;
        QList<Feature> features;
        const char *message;
    };
    // In the first case ServerRows is provided by the localhost module, so only Nowhere is
    // reported. In the circle, a needs Beta from b and b needs Alpha from a, which gives the path
    // a, b, a.
    const Case cases[] = {
        {"a need nobody provides",
         {named("scratch", partTypes<ServerRows, Nowhere>())},
         "The module \u201cscratch\u201d needs Nowhere, which no module provides."},
        {"a part two modules provide",
         {named("rows", {}, partTypes<ServerRows>())},
         "Both \u201clocalhost\u201d and \u201crows\u201d provide ServerRows."},
        {"a circle",
         {named("a", partTypes<Beta>(), partTypes<Alpha>()), named("b", partTypes<Alpha>(), partTypes<Beta>())},
         "The modules read each other in a circle: a \u2192 b \u2192 a."},
        {"a feature listed twice",
         {scratchFeature(), scratchFeature()},
         "The module \u201cscratch\u201d is listed twice."},
    };
    for (const Case &c : cases) {
        Bare bare;
        // The standard features compose without error in the tests above, so the error comes from
        // what the case adds.
        const auto error = Composition::compose(*bare.model, standardFeatures() + c.features);
        // The messages hold curly quotes and arrows, hence UTF-8. An empty result equals no
        // message, so a list that was wrongly accepted fails here as well.
        EXPECT_EQ(error, QString::fromUtf8(c.message)) << c.what;
        // This store belongs to the standard features, so its absence shows that the sound modules
        // were not built either.
        EXPECT_EQ(bare.model->find<LocalhostStore>(), nullptr) << c.what;
        EXPECT_EQ(bare.model->find<FeatureCatalog>(), nullptr) << c.what;
        EXPECT_TRUE(bare.model->moduleNames().isEmpty()) << c.what;
    }
}

TEST(Composition, TheFirstPageShownIsTheOneTheDefaultsNameWhenAFeatureRegisteredIt)
{
    struct Row {
        const char *name;
        std::optional<QString> stored;
        Section expected;
    };
    // Names are matched exactly: "docker" opens its page, while "Docker" and the unknown "guard"
    // fall back to the overview, as an unset value does.
    TestTable::forEach<Row>({{"unset", std::nullopt, Section::overview},
                             {"docker", QString("docker"), Section::docker},
                             {"wrong case", QString("Docker"), Section::overview},
                             {"no such page", QString("guard"), Section::overview},
                             {"a feature's own page", QString("scratch"), scratchSection}},
                            [](const Row &r) {
                                Bare bare(r.stored);
                                // Composing comes before the WindowState below, since "scratch"
                                // names a page only once its feature has registered it. A failed
                                // assertion leaves just this lambda.
                                ASSERT_EQ(Composition::compose(*bare.model, standardFeatures() << scratchFeature()),
                                          std::nullopt);
                                EXPECT_EQ(WindowState(*bare.model).selection(), r.expected);
                            });
}
