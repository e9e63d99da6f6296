/*
 * Builds one centred column of symbol, texts and action buttons in the constructor, and from then
 * on changes only what those widgets hold and whether they show. The stretches above and below
 * keep the column in the middle of whatever height it gets. The symbol's name is kept apart in
 * symbol_, since its label holds only a finished picture that has to be drawn again for a new
 * palette. The texts live in their labels alone, and the getters read them back from there.
 */
#include "Ferrowick/ui/ContentUnavailableView.h"

#include "Ferrowick/ui/Buttons.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr qreal symbolSize = 44;

// Plain text matters here: a title may contain what the user typed into a search, and angle
// brackets in it must show as typed.
QLabel *centredText(const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

} // namespace

ContentUnavailableView::ContentUnavailableView(const QString &symbol, const QString &title, const QString &description,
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

    title_ = centredText(Theme::font(17, QFont::Bold), this);
    column->addWidget(title_);
    description_ = centredText(SystemStyle::body(), this);
    SystemStyle::setSecondaryText(description_);
    column->addWidget(description_);
    detail_ = centredText(SystemStyle::caption(), this);
    detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SystemStyle::setSecondaryText(detail_);
    // The constructor's set() does not reach the detail, so it is hidden here until setDetail()
    // brings a text.
    detail_->hide();
    column->addWidget(detail_);

    column->addSpacing(6);
    actions_ = new QHBoxLayout;
    actions_->setSpacing(10);
    actions_->addStretch(1);
    action_ = Buttons::prominent(QString(), this);
    action_->hide();
    connect(action_, &QPushButton::clicked, this, &ContentUnavailableView::actionTriggered);
    actions_->addWidget(action_);
    actions_->addStretch(1);
    column->addLayout(actions_);
    column->addStretch(1);
    set(symbol, title, description);
}

QString ContentUnavailableView::searchTitle(const QString &search)
{
    return QStringLiteral("No Results for \u201C") + search + QStringLiteral("\u201D");
}

QString ContentUnavailableView::searchDescription()
{
    return QStringLiteral("Check the spelling or try a new search.");
}

// Leaves the detail and the actions as they were, so a caller that moves the view to another state
// clears those itself.
void ContentUnavailableView::set(const QString &symbol, const QString &title, const QString &description)
{
    setSymbol(symbol);
    setTitle(title);
    setDescription(description);
}

void ContentUnavailableView::setSymbol(const QString &symbol)
{
    if (symbol == symbol_)
        return;
    symbol_ = symbol;
    drawSymbol();
}

void ContentUnavailableView::setTitle(const QString &title)
{
    if (title_->text() != title)
        title_->setText(title);
}

void ContentUnavailableView::setDescription(const QString &description)
{
    if (description_->text() != description)
        description_->setText(description);
    // Stands outside the comparison above because a new label is already empty: a first empty
    // description changes no text but must still hide the label, or the column would keep a gap
    // for it.
    description_->setVisible(!description.isEmpty());
}

void ContentUnavailableView::setDetail(const QString &detail)
{
    detail_->setText(detail);
    detail_->setVisible(!detail.isEmpty());
}

// The button is renamed and hidden but not replaced, so the pointer from actionButton() and the
// connection to actionTriggered stay valid.
void ContentUnavailableView::setAction(const QString &title)
{
    action_->setText(title);
    action_->setVisible(!title.isEmpty());
}

void ContentUnavailableView::addAction(QWidget *action)
{
    action->setParent(this);
    // The last item is the trailing stretch, and inserting before it keeps the row centred and in
    // order of adding. The first control finds stretch, button, stretch and goes in at 2, the next
    // one at 3.
    actions_->insertWidget(actions_->count() - 1, action);
}

void ContentUnavailableView::drawSymbol()
{
    if (symbol_.isEmpty()) {
        image_->clear();
        return;
    }
    image_->setPixmap(
        Theme::symbol(symbol_, Theme::secondary(image_->palette()), symbolSize, image_->devicePixelRatioF(), 1.6));
}

QString ContentUnavailableView::title() const { return title_->text(); }
QString ContentUnavailableView::description() const { return description_->text(); }
QString ContentUnavailableView::detail() const { return detail_->text(); }
