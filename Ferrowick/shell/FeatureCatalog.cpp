/*
 * Keeps a copy of the features' parts and answers the shell's questions about them. Pages are
 * merged and sorted once, at construction, and lookups, groups and shortcuts read that list, so
 * they agree on one order. Palette sections, tray sections and cards are gathered and sorted anew
 * at each call.
 */
#include "Ferrowick/shell/FeatureCatalog.h"

#include <algorithm>

namespace {

template <typename Part>
void byRank(QList<Part> &parts)
{
    std::stable_sort(parts.begin(), parts.end(), [](const Part &a, const Part &b) { return a.rank < b.rank; });
}

template <typename Part>
QList<Part> collect(const QList<FeatureUi> &features, QList<Part> FeatureUi::*parts, const QList<Part> &own)
{
    // The caller's parts go in first, so with the stable sort they stand ahead of a feature's part
    // of equal rank.
    QList<Part> out = own;
    for (const FeatureUi &feature : features)
        out += feature.*parts;
    byRank(out);
    return out;
}

} // namespace

FeatureCatalog::FeatureCatalog(const QList<FeatureUi> &features, QObject *parent)
    : QObject(parent), features_(features), pages_(collect(features, &FeatureUi::pages, {}))
{
}

const FeatureUi::Page *FeatureCatalog::page(Section section) const
{
    for (const FeatureUi::Page &page : pages_) {
        // The pointer leads into `pages_`, which does not change after construction, so it holds
        // as long as the catalog lives.
        if (page.section == section)
            return &page;
    }
    return nullptr;
}

std::optional<Section> FeatureCatalog::section(const QString &raw) const
{
    for (const FeatureUi::Page &page : pages_) {
        if (page.section.raw() == raw)
            return page.section;
    }
    return std::nullopt;
}

QList<FeatureCatalog::Group> FeatureCatalog::groups() const
{
    QList<Group> out;
    for (const FeatureUi::Page &page : pages_) {
        // Matched by title, not by adjacency: pages in groups A, B, A give A with two sections,
        // then B with one.
        auto it = std::find_if(out.begin(), out.end(), [&](const Group &g) { return g.title == page.group; });
        if (it == out.end())
            out << Group{page.group, {page.section}};
        else
            it->sections << page.section;
    }
    return out;
}

std::optional<QChar> FeatureCatalog::shortcut(Section section) const
{
    // The digit follows the position, not the rank: pages ranked 10, 20 and 40 get 1, 2 and 3, and
    // index 8 gets 9.
    for (qsizetype i = 0; i < pages_.size() && i < 9; ++i) {
        if (pages_[i].section == section)
            return QChar(char16_t(u'1' + i));
    }
    return std::nullopt;
}

QList<FeatureUi::PaletteSection> FeatureCatalog::paletteSections(const QList<FeatureUi::PaletteSection> &own) const
{
    return collect(features_, &FeatureUi::palette, own);
}

QList<FeatureUi::TraySection> FeatureCatalog::traySections(const QList<FeatureUi::TraySection> &own) const
{
    return collect(features_, &FeatureUi::tray, own);
}

QList<FeatureUi::OverviewCard> FeatureCatalog::overviewCards() const
{
    QList<FeatureUi::OverviewCard> out;
    for (const FeatureUi &feature : features_)
        out += feature.cards;
    std::stable_sort(out.begin(), out.end(), [](const FeatureUi::OverviewCard &a, const FeatureUi::OverviewCard &b) {
        return std::tie(a.row, a.rank) < std::tie(b.row, b.rank);
    });
    return out;
}
