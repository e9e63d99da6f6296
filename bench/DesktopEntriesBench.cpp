// One scan of the desktop entries of an ordinary machine, as the application
// index and the uninstaller read them: a user folder of 60 launchers and a
// system folder of 4 000 entries as packages write them (translated names,
// comments and keywords in 40 languages, an action group), some 8 KiB each.
// Beside it, grep -r for the names on the same tree (hot page cache for
// both), which opens and reads every file as the scan does. And a hostile
// tree: 2 000 entries at the size an entry is read up to, 256 KiB, each full
// of translated names (one file under many names).

#include "Ferrowick/services/Shell.h"
#include "Platform/desktop/DesktopEntries.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

#include <unistd.h>

namespace {

constexpr int kUserEntries = 60;
constexpr int kSystemEntries = 4000;

QByteArray entry(int i)
{
    static const char *const languages[] = {"ar", "bg", "ca", "cs", "da", "de", "el", "en_GB", "eo",    "es",
                                            "et", "eu", "fi", "fr", "gl", "he", "hr", "hu",    "id",    "it",
                                            "ja", "ko", "lt", "lv", "nb", "nl", "pl", "pt",    "pt_BR", "ro",
                                            "ru", "sk", "sl", "sr", "sv", "th", "tr", "uk",    "vi",    "zh_CN"};
    const QByteArray n = QByteArray::number(i);
    QByteArray text = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Program " + n +
                      "\nGenericName=Editor\nComment=Edits the documents of program " + n + "\n";
    for (const char *l : languages) {
        text += "Name[" + QByteArray(l) + "]=Programme " + n + "\n";
        text += "GenericName[" + QByteArray(l) + "]=Editeur de documents\n";
        text += "Comment[" + QByteArray(l) + "]=Modifie les documents du programme " + n + " et bien plus\n";
        text += "Keywords[" + QByteArray(l) + "]=texte;document;editeur;programme;\n";
    }
    text += "Icon=program-" + n + "\nExec=/usr/bin/program-" + n + " %U\nTryExec=program-" + n +
            "\nTerminal=false\nCategories=Utility;TextEditor;\nMimeType=text/plain;\nStartupNotify=true\n"
            "Actions=new-window;\n\n[Desktop Action new-window]\nName=New Window\nExec=/usr/bin/program-" +
            n + " --new-window\n";
    return text;
}

struct Tree {
    QTemporaryDir dir{QStringLiteral("/tmp/ferrowick-bench-XXXXXX")};
    QString user = dir.path() + QStringLiteral("/user");
    QString system = dir.path() + QStringLiteral("/system");
    qint64 bytes = 0;

    Tree()
    {
        auto write = [this](const QString &folder, int count) {
            QDir().mkpath(folder + QStringLiteral("/applications"));
            for (int i = 0; i < count; ++i) {
                QFile f(folder + QStringLiteral("/applications/org.example.Program%1.desktop").arg(i));
                const QByteArray text = entry(i);
                if (f.open(QIODevice::WriteOnly))
                    bytes += f.write(text);
            }
        };
        write(user, kUserEntries);
        write(system, kSystemEntries);
    }
};

// Generated once per run under /tmp; QTemporaryDir removes it at exit.
const Tree &tree()
{
    static const std::unique_ptr<Tree> t = std::make_unique<Tree>();
    return *t;
}

void BM_DesktopEntriesScan(benchmark::State &state)
{
    const Tree &t = tree();
    qsizetype files = 0;
    for (auto _ : state) {
        const auto read = Platform::DesktopEntries::read({t.user, t.system});
        files = read.size();
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations() * files);
    state.SetBytesProcessed(state.iterations() * t.bytes);
}
BENCHMARK(BM_DesktopEntriesScan)->Unit(benchmark::kMillisecond);

// The yardstick: grep -r reads every file of both folders for its names.
void BM_GrepNamesOfTheSameTree(benchmark::State &state)
{
    const Tree &t = tree();
    const auto grep =
        Shell::which(QStringLiteral("grep"), {QStringLiteral("/usr/bin/grep"), QStringLiteral("/bin/grep")});
    if (!grep) {
        state.SkipWithError("grep not found");
        return;
    }
    for (auto _ : state) {
        const Shell::Result r =
            Shell::run(*grep, {QStringLiteral("-rh"), QStringLiteral("^Name="), t.user, t.system}, std::nullopt, 120);
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations() * (kUserEntries + kSystemEntries));
    state.SetBytesProcessed(state.iterations() * t.bytes);
}
BENCHMARK(BM_GrepNamesOfTheSameTree)->Unit(benchmark::kMillisecond)->UseRealTime();

struct EntriesAtTheCap {
    QTemporaryDir dir{QStringLiteral("/tmp/ferrowick-bench-XXXXXX")};
    QString system = dir.path() + QStringLiteral("/system");

    EntriesAtTheCap()
    {
        const QString apps = system + QStringLiteral("/applications");
        QDir().mkpath(apps);
        QByteArray big = "[Desktop Entry]\nType=Application\nName=Big\nExec=big\n";
        for (int i = 0; big.size() < 256 * 1024 - 64; ++i)
            big += "Name[x" + QByteArray::number(i) + "]=" + QByteArray(40, 'n') + "\n";
        const QString first = apps + QStringLiteral("/big0.desktop");
        QFile f(first);
        if (f.open(QIODevice::WriteOnly))
            f.write(big);
        f.close();
        for (int i = 1; i < 2000; ++i) {
            const QString name = apps + QStringLiteral("/big%1.desktop").arg(i);
            if (::link(QFile::encodeName(first).constData(), QFile::encodeName(name).constData()) != 0)
                break;
        }
    }
};

void BM_DesktopEntriesScanAtTheCap(benchmark::State &state)
{
    static const std::unique_ptr<EntriesAtTheCap> t = std::make_unique<EntriesAtTheCap>();
    qsizetype files = 0;
    for (auto _ : state) {
        const auto read = Platform::DesktopEntries::read({t->system});
        files = read.size();
        benchmark::DoNotOptimize(read);
    }
    state.counters["kept"] = double(files);
}
BENCHMARK(BM_DesktopEntriesScanAtTheCap)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
