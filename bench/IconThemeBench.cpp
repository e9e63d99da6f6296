// Icon look-ups on an ordinary desktop's themes, as the application icons
// ask for them: a user theme of 120 folders inheriting one of 100, which
// inherits hicolor's 650 folders, spread over four base folders (hicolor in
// three of them) and the pixmaps folder. Each round asks for 120 names: 40
// the user theme has, 40 only hicolor has, 40 that no theme has.
//   - cold: a new lookup each round (it reads the theme indexes again);
//   - warm: one lookup asked the same names again and again, as the icon
//     cache asks for each new process of an application;
//   - beside them, Qt's own icon loader answering the same names on the
//     same tree (QIcon::hasThemeIcon), which keeps its answers too.
// And a hostile tree: a chain of 300 themes, each listing the most folders an
// index is read for (none of them there), asked for three names no theme has.

#include "Platform/desktop/IconTheme.h"

#include "BenchHome.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kNamesEach = 40;

QByteArray index(const QByteArray &inherits, const QStringList &folders)
{
    QByteArray text = "[Icon Theme]\nName=Theme\n";
    if (!inherits.isEmpty())
        text += "Inherits=" + inherits + "\n";
    text += "Directories=" + folders.join(u',').toUtf8() + "\n\n";
    for (const QString &f : folders) {
        const QByteArray size = f.section(u'x', 0, 0).toUtf8();
        text += "[" + f.toUtf8() + "]\n";
        if (f.startsWith(u"scalable"))
            text += "Size=64\nMinSize=8\nMaxSize=512\nType=Scalable\n\n";
        else
            text += "Size=" + size + "\nType=Fixed\n\n";
    }
    return text;
}

// `contexts` × sizes folders, "48x48/apps" and the like, and the scalable ones.
QStringList folders(const QStringList &contexts, const QList<int> &sizes)
{
    QStringList out;
    for (int size : sizes)
        for (const QString &c : contexts)
            out << QStringLiteral("%1x%1/%2").arg(size).arg(c);
    for (const QString &c : contexts)
        out << QStringLiteral("scalable/") + c;
    return out;
}

void write(const QString &path, const QByteArray &text)
{
    QDir().mkpath(path.left(path.lastIndexOf(u'/')));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(text);
}

struct Tree {
    QTemporaryDir dir{QStringLiteral("/tmp/ferrowick-bench-XXXXXX")};
    QStringList bases;
    QStringList names;

    Tree()
    {
        const QString root = dir.path();
        bases = {root + QStringLiteral("/home/.icons"), root + QStringLiteral("/home/.local/share/icons"),
                 root + QStringLiteral("/usr/local/share/icons"), root + QStringLiteral("/usr/share/icons"),
                 root + QStringLiteral("/usr/share/pixmaps")};
        // hicolor's 650: 25 contexts × 25 sizes and the 25 scalable ones.
        QStringList contexts;
        for (int i = 0; i < 25; ++i)
            contexts << QStringLiteral("context%1").arg(i);
        contexts[0] = QStringLiteral("apps");
        const QList<int> hicolorSizes{8,  16, 20, 22, 24,  28,  32,  36,  40,  42,  44,  48, 56,
                                      64, 72, 80, 96, 128, 150, 192, 256, 310, 384, 480, 512};
        const QStringList hicolor = folders(contexts, hicolorSizes);
        const QStringList base = folders(contexts.mid(0, 10), {16, 22, 24, 32, 48, 64, 96, 128, 256});
        const QStringList fancy = folders(contexts.mid(0, 12), {16, 22, 24, 32, 48, 64, 96, 128, 256});
        for (const QString &b : {bases[1], bases[2], bases[3]})
            write(b + QStringLiteral("/hicolor/index.theme"), index({}, hicolor));
        write(bases[3] + QStringLiteral("/Base/index.theme"), index("hicolor", base));
        write(bases[3] + QStringLiteral("/Fancy/index.theme"), index("Base", fancy));
        for (int i = 0; i < kNamesEach; ++i) {
            write(bases[3] + QStringLiteral("/Fancy/scalable/apps/fancy-%1.svg").arg(i), "<svg/>");
            write(bases[3] + QStringLiteral("/hicolor/48x48/apps/plain-%1.png").arg(i), "png");
            names << QStringLiteral("fancy-%1").arg(i) << QStringLiteral("plain-%1").arg(i)
                  << QStringLiteral("missing-%1").arg(i);
        }
    }
};

// Generated once per run under /tmp; QTemporaryDir removes it at exit.
const Tree &tree()
{
    static const std::unique_ptr<Tree> t = std::make_unique<Tree>();
    return *t;
}

void BM_IconLookupCold(benchmark::State &state)
{
    const Tree &t = tree();
    for (auto _ : state) {
        Platform::IconTheme::Lookup lookup(t.bases, {QStringLiteral("Fancy")});
        for (const QString &name : t.names)
            benchmark::DoNotOptimize(lookup.find(name, 48));
    }
    state.SetItemsProcessed(state.iterations() * t.names.size());
}
BENCHMARK(BM_IconLookupCold)->Unit(benchmark::kMillisecond);

void BM_IconLookupWarm(benchmark::State &state)
{
    const Tree &t = tree();
    Platform::IconTheme::Lookup lookup(t.bases, {QStringLiteral("Fancy")});
    for (auto _ : state) {
        for (const QString &name : t.names)
            benchmark::DoNotOptimize(lookup.find(name, 48));
    }
    state.SetItemsProcessed(state.iterations() * t.names.size());
}
BENCHMARK(BM_IconLookupWarm)->Unit(benchmark::kMillisecond);

void BM_QtIconLoaderWarm(benchmark::State &state)
{
    const Tree &t = tree();
    QIcon::setThemeSearchPaths(t.bases);
    QIcon::setThemeName(QStringLiteral("Fancy"));
    for (auto _ : state) {
        for (const QString &name : t.names)
            benchmark::DoNotOptimize(QIcon::hasThemeIcon(name));
    }
    state.SetItemsProcessed(state.iterations() * t.names.size());
}
BENCHMARK(BM_QtIconLoaderWarm)->Unit(benchmark::kMillisecond);

// 300 themes, each inheriting the next and listing `maxDirectories` folders,
// in one base folder, with hicolor beside them.
struct ChainOfThemes {
    QTemporaryDir dir{QStringLiteral("/tmp/ferrowick-bench-XXXXXX")};
    QString base = dir.path() + QStringLiteral("/icons");

    ChainOfThemes()
    {
        QStringList listed;
        for (qsizetype i = 0; i < Platform::IconTheme::maxDirectories; ++i)
            listed << QStringLiteral("%1x%1/context%2").arg(16 + i % 64).arg(i / 64);
        constexpr int themes = 300;
        for (int t = 0; t < themes; ++t) {
            const QByteArray next = t + 1 < themes ? "t" + QByteArray::number(t + 1) : QByteArray("hicolor");
            write(base + QStringLiteral("/t%1/index.theme").arg(t), index(next, listed));
        }
        write(base + QStringLiteral("/hicolor/index.theme"), index({}, {QStringLiteral("48x48/apps")}));
    }
};

void BM_IconLookupChainOfThemes(benchmark::State &state)
{
    static const std::unique_ptr<ChainOfThemes> t = std::make_unique<ChainOfThemes>();
    for (auto _ : state) {
        Platform::IconTheme::Lookup lookup({t->base}, {QStringLiteral("t0")});
        for (const char *name : {"missing-a", "missing-b", "missing-c"})
            benchmark::DoNotOptimize(lookup.find(QString::fromLatin1(name), 48));
    }
    state.SetItemsProcessed(state.iterations() * 3);
}
BENCHMARK(BM_IconLookupChainOfThemes)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return runBenchmarksAtHome<QGuiApplication>(argc, argv); }
