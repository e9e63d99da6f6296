#pragma once

#include "Ferrowick/shell/FeatureUi.h"

// The features whose parts the shell shows. A feature that adds palette
// commands, a tray section or an overview card is listed here once; its
// parts find their places by rank.
namespace Features {

const QList<FeatureUi> &all();

// Every feature's palette sections with `own` added, in rank order (equal
// ranks keep the order they were listed in).
QList<FeatureUi::PaletteSection> paletteSections(const QList<FeatureUi::PaletteSection> &own = {});
QList<FeatureUi::TraySection> traySections(const QList<FeatureUi::TraySection> &own = {});
// The overview's cards by row, then by rank within the row.
QList<FeatureUi::OverviewCard> overviewCards();

} // namespace Features
