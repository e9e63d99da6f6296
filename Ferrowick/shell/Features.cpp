/*
 * Names the features of the shell in one fixed list and merges their parts by rank. Each query
 * copies the parts it needs out of `all` and sorts the copy, so the shared list stays as it was
 * built.
 */
#include "Ferrowick/shell/Features.h"

#include "Ferrowick/features/clean/ui/CleanFeature.h"
#include "Ferrowick/features/docker/ui/DockerFeature.h"
#include "Ferrowick/features/guard/ui/GuardFeature.h"
#include "Ferrowick/features/localhost/ui/LocalhostFeature.h"
#include "Ferrowick/features/memory/ui/MemoryFeature.h"
#include "Ferrowick/features/projects/ui/ProjectsFeature.h"
#include "Ferrowick/features/vitals/ui/VitalsFeature.h"

#include <algorithm>

namespace Features {

namespace {

template <typename Part>
QList<Part> collect(QList<Part> FeatureUi::*parts, const QList<Part> &own)
{
    // Starting from `own` puts the caller's part first when ranks tie: its 100 comes before a
    // feature's 100.
    QList<Part> out = own;
    for (const FeatureUi &feature : all())
        out += feature.*parts;
    std::stable_sort(out.begin(), out.end(), [](const Part &a, const Part &b) { return a.rank < b.rank; });
    return out;
}

} // namespace

// The list is built at the first call and kept until the program ends, so the returned reference
// stays good and the features' functions run once. The header declares this function, which lets
// `collect` call it from above.
const QList<FeatureUi> &all()
{
    // Called by name, not registered from static objects: a static library
    // drops objects that nothing refers to.
    static const QList<FeatureUi> features{memoryFeatureUi(),  vitalsFeatureUi(), localhostFeatureUi(),
                                           dockerFeatureUi(),  cleanFeatureUi(),  guardFeatureUi(),
                                           projectsFeatureUi()};
    return features;
}

QList<FeatureUi::PaletteSection> paletteSections(const QList<FeatureUi::PaletteSection> &own)
{
    return collect(&FeatureUi::palette, own);
}

QList<FeatureUi::TraySection> traySections(const QList<FeatureUi::TraySection> &own)
{
    return collect(&FeatureUi::tray, own);
}

QList<FeatureUi::OverviewCard> overviewCards()
{
    QList<FeatureUi::OverviewCard> out;
    for (const FeatureUi &feature : all())
        out += feature.cards;
    // Comparing the pairs lets the row decide first: row 0 with rank 20 comes before row 1 with
    // rank 10, and rank counts only within a row.
    std::stable_sort(out.begin(), out.end(), [](const FeatureUi::OverviewCard &a, const FeatureUi::OverviewCard &b) {
        return std::tie(a.row, a.rank) < std::tie(b.row, b.rank);
    });
    return out;
}

} // namespace Features
