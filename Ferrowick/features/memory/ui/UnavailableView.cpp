/*
 * Builds a centred column of symbol, title and description, held at mid-height by equal stretches
 * above and below. The constructor makes empty labels and then calls set(), so the first fill and
 * later updates take the same path. The symbol is drawn from symbol_, both when set() changes it
 * and when the palette follower fires.
 */
#include "Ferrowick/features/memory/ui/UnavailableView.h"

#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr qreal symbolSize = 44;
}

UnavailableView::UnavailableView(const QString &symbol, const QString &title, const QString &description,
                                 QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 36, 20, 36);
    column->setSpacing(8);
    column->addStretch(1);
    image_ = new QLabel(this);
    image_->setAlignment(Qt::AlignCenter);
    column->addWidget(image_);
    // Redrawn in the secondary tone whenever the appearance changes.
    SystemStyle::followPalette(image_, [this](QWidget *) { drawSymbol(); });
    column->addSpacing(4);
    title_ = new QLabel(this);
    title_->setFont(Theme::font(17, QFont::Bold));
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    // The title may hold the user's own search text (see searchTitle), so markup in it has to show
    // as typed.
    title_->setTextFormat(Qt::PlainText);
    column->addWidget(title_);
    description_ = new QLabel(this);
    description_->setFont(SystemStyle::body());
    description_->setAlignment(Qt::AlignCenter);
    description_->setWordWrap(true);
    description_->setTextFormat(Qt::PlainText);
    SystemStyle::setSecondaryText(description_);
    column->addWidget(description_);
    column->addStretch(1);
    set(symbol, title, description);
}

QString UnavailableView::searchTitle(const QString &search)
{
    return QStringLiteral("No Results for \u201C") + search + QStringLiteral("\u201D");
}

QString UnavailableView::searchDescription() { return QStringLiteral("Check the spelling or try a new search."); }

void UnavailableView::set(const QString &symbol, const QString &title, const QString &description)
{
    // symbol_ starts empty, so a view made without a symbol skips the drawing here.
    if (symbol != symbol_) {
        symbol_ = symbol;
        drawSymbol();
    }
    if (title_->text() != title)
        title_->setText(title);
    if (description_->text() != description)
        description_->setText(description);
    // A hidden label takes no room in the layout, so a title on its own stays centred.
    description_->setVisible(!description.isEmpty());
}

void UnavailableView::drawSymbol()
{
    if (symbol_.isEmpty()) {
        image_->clear();
        return;
    }
    // Colour and pixel ratio are read from the label at each drawing, so a repaint picks up their
    // current values.
    image_->setPixmap(Theme::symbol(symbol_, Theme::secondary(image_->palette()), symbolSize,
                                    image_->devicePixelRatioF(), 1.6));
}

QString UnavailableView::title() const { return title_->text(); }
QString UnavailableView::description() const { return description_->text(); }
