/*
 * Supplies the small pieces the Clean tools share: the symbol for each mode, filled buttons,
 * labels in the secondary style and the view shown during a scan. Colours are given as functions
 * of a palette and applied through SystemStyle, so they can be worked out again when the
 * appearance changes. The widgets keep no scan state; clicks go straight to the store or to the
 * callback they were given.
 */
#include "Ferrowick/features/clean/ui/CleanWidgets.h"

#include "Ferrowick/features/clean/ScanStore.h"

#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace CleanWidgets {

QString symbol(CleanSection::Mode mode)
{
    using Mode = CleanSection::Mode;
    switch (mode) {
    case Mode::caches: return QStringLiteral("hammer");
    case Mode::large: return QStringLiteral("doc.badge.ellipsis");
    case Mode::duplicates: return QStringLiteral("doc.on.doc");
    case Mode::downloads: return QStringLiteral("arrow.down.circle");
    case Mode::leftovers: return QStringLiteral("archivebox");
    case Mode::startup: return QStringLiteral("power");
    case Mode::storage: return QStringLiteral("square.split.2x2");
    case Mode::uninstall: return QStringLiteral("trash.square");
    }
    // An empty name for a value outside the enumeration.
    return {};
}

namespace {

// The colour fills the button while it can be pressed; a disabled button
// keeps the palette's plain disabled look, so the two never read alike.
void fill(QPushButton *button, std::function<QColor(const QPalette &)> colour)
{
    // The tone comes from the palette the button has at that moment. The roles written are Button
    // and ButtonText, which neither caller's colour function reads, so running this again does not
    // build on its own result.
    SystemStyle::followPalette(button, [colour = std::move(colour)](QWidget *w) {
        QPalette p = w->palette();
        const QColor tone = colour(p);
        // Disabled is left out on purpose: its colours stay as the palette has them.
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            p.setColor(group, QPalette::Button, tone);
            p.setColor(group, QPalette::ButtonText, QColor(Qt::white));
        }
        w->setPalette(p);
    });
}

} // namespace

void makeProminent(QPushButton *button)
{
    fill(button, [](const QPalette &p) { return p.color(QPalette::Highlight); });
}

void makeDestructive(QPushButton *button)
{
    fill(button, [](const QPalette &p) { return SystemStyle::colour(SystemStyle::Colour::red, p); });
}

QPushButton *scanButton(ScanStore &store, QWidget *parent)
{
    auto *b = new QPushButton(QStringLiteral("Scan"), parent);
    b->setObjectName(QStringLiteral("scan"));
    makeProminent(b);
    // The store is the connection's context, so the connection ends with the store and the
    // captured reference is not used after that.
    QObject::connect(b, &QPushButton::clicked, &store, [&store] { store.scan(); });
    return b;
}

QLabel *secondaryLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setFont(font);
    SystemStyle::setSecondaryText(l);
    return l;
}

QLabel *symbolLabel(const QString &symbol, qreal size, QWidget *parent)
{
    auto *l = new QLabel(parent);
    SystemStyle::setSymbol(l, symbol, size, [](const QPalette &p) { return Theme::secondary(p); });
    return l;
}

} // namespace CleanWidgets

// The callback must hold something callable, since the click invokes it without a test. The
// stretches above and below keep the group centred vertically.
ScanningView::ScanningView(std::function<void()> cancel, QWidget *parent) : QWidget(parent)
{
    auto *l = new QVBoxLayout(this);
    l->setSpacing(12);
    l->addStretch(1);
    auto *bar = new QProgressBar(this);
    // Equal minimum and maximum make Qt show a busy bar without a percentage, as the scan's length
    // is not known.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(180);
    l->addWidget(bar, 0, Qt::AlignHCenter);
    auto *text = CleanWidgets::secondaryLabel(QStringLiteral("Scanning… this can take a minute on large disks."),
                                              SystemStyle::body(), this);
    l->addWidget(text, 0, Qt::AlignHCenter);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setObjectName(QStringLiteral("cancel"));
    l->addWidget(cancel_, 0, Qt::AlignHCenter);
    l->addStretch(1);
    connect(cancel_, &QPushButton::clicked, this, [cancel = std::move(cancel)] { cancel(); });
}
