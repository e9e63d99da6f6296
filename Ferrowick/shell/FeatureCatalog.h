#pragma once

#include "Ferrowick/shell/FeatureUi.h"

#include <QList>
#include <QObject>
#include <optional>

// Every feature's parts of the shell, placed by rank: the pages in sidebar
// order with their groups and digit shortcuts, the palette's and the tray
// menu's sections, and the overview's cards. Made once by the composition
// root and provided by the model; views read it from there.
class FeatureCatalog : public QObject {
    Q_OBJECT
public:
    struct Group {
        QString title;
        QList<Section> sections;
    };

    explicit FeatureCatalog(const QList<FeatureUi> &features, QObject *parent = nullptr);

    // The pages by rank; equal ranks keep the order they were listed in.
    const QList<FeatureUi::Page> &pages() const { return pages_; }
    // The page registered for the section; none for a section nobody shows.
    const FeatureUi::Page *page(Section section) const;
    // The page of an exact raw value ("docker"), none for any other text.
    std::optional<Section> section(const QString &raw) const;
    // The sidebar's headings with their pages, in page order.
    QList<Group> groups() const;
    // The digit "1" … "9" of the first nine pages; none for the others.
    std::optional<QChar> shortcut(Section section) const;

    // Every feature's palette sections with `own` added, in rank order
    // (equal ranks keep the order they were listed in).
    QList<FeatureUi::PaletteSection> paletteSections(const QList<FeatureUi::PaletteSection> &own = {}) const;
    QList<FeatureUi::TraySection> traySections(const QList<FeatureUi::TraySection> &own = {}) const;
    // The overview's cards by row, then by rank within the row.
    QList<FeatureUi::OverviewCard> overviewCards() const;

private:
    QList<FeatureUi> features_;
    QList<FeatureUi::Page> pages_;
};
