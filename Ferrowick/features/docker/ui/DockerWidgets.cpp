#include "Ferrowick/features/docker/ui/DockerWidgets.h"

#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"

#include <QPainter>
#include <QVBoxLayout>

namespace DockerWidgets {

QLabel *plainLabel(const QString &text, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    return label;
}

ElidedLabel::ElidedLabel(const QFont &font, QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setFont(font);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

QSize ElidedLabel::minimumSizeHint() const { return {0, fontMetrics().height()}; }

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    p.setPen(palette().color(QPalette::WindowText));
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
    p.drawText(contentsRect(), int(alignment()) | Qt::AlignVCenter, shown);
}

RowLead addRowLead(QBoxLayout *row, QWidget *parent)
{
    RowLead lead{new QLabel(parent), new ElidedLabel(SystemStyle::body(), parent),
                 new ElidedLabel(SystemStyle::caption(), parent)};
    lead.icon->setFixedWidth(18);
    lead.icon->setAlignment(Qt::AlignCenter);
    row->addWidget(lead.icon);
    auto *text = new QVBoxLayout;
    text->setSpacing(1);
    SystemStyle::setSecondaryText(lead.caption);
    text->addWidget(lead.title);
    text->addWidget(lead.caption);
    row->addLayout(text, 1);
    return lead;
}

LinkButton::LinkButton(const QString &title, QWidget *parent) : QAbstractButton(parent)
{
    setText(title);
    setFont(SystemStyle::caption());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize LinkButton::sizeHint() const { return fontMetrics().size(Qt::TextSingleLine, text()) + QSize(4, 4); }

void LinkButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QColor tone = palette().color(QPalette::Link);
    if (!isEnabled())
        tone = Theme::withOpacity(Theme::secondary(palette()), 0.5);
    else if (isDown())
        tone = Theme::withOpacity(tone, 0.6);
    p.setPen(tone);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

QToolButton *symbolButton(const QString &symbol, const QString &help, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(13, 13));
    SystemStyle::followPalette(button, [symbol](QWidget *w) {
        auto *b = static_cast<QToolButton *>(w);
        b->setIcon(QIcon(Theme::symbol(symbol, Theme::primary(b->palette()), 13, b->devicePixelRatioF())));
    });
    return button;
}

QPushButton *prominentButton(const QString &title, QWidget *parent, std::function<QColor(const QPalette &)> tint)
{
    auto *button = new QPushButton(title, parent);
    button->setCursor(Qt::PointingHandCursor);
    // A filled rounded button; the fill follows the palette (the section's
    // tint unless a tint is given).
    SystemStyle::followPalette(button, [tint](QWidget *w) {
        const QPalette &p = w->palette();
        const QColor fill = tint ? tint(p) : p.color(QPalette::Highlight);
        const QString sheet = QStringLiteral("QPushButton { background: %1; color: white; border: none;"
                                             " border-radius: 6px; padding: 4px 14px; font-weight: 600; }"
                                             "QPushButton:pressed { background: %2; }"
                                             "QPushButton:disabled { background: %3; }")
                                  .arg(fill.darker(115).name(), fill.darker(140).name(),
                                       Theme::withOpacity(fill, 0.4).name(QColor::HexArgb));
        // A new style sheet repolishes the button: set it only when it changes.
        if (w->styleSheet() != sheet)
            w->setStyleSheet(sheet);
    });
    return button;
}

QPushButton *borderedButton(const QString &symbol, const QString &title, QWidget *parent,
                            std::function<QColor(const QPalette &)> tint)
{
    auto *button = new QPushButton(title, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setIconSize(QSize(12, 12));
    SystemStyle::followPalette(button, [symbol, tint](QWidget *w) {
        auto *b = static_cast<QPushButton *>(w);
        QPalette p = b->palette();
        const QColor tone = tint ? tint(p) : Theme::primary(p);
        if (tint) {
            p.setColor(QPalette::ButtonText, tone);
            b->setPalette(p);
        }
        if (!symbol.isEmpty())
            b->setIcon(QIcon(Theme::symbol(symbol, tone, 12, b->devicePixelRatioF())));
    });
    return button;
}

QColor green(const QPalette &palette) { return SystemStyle::colour(SystemStyle::Colour::green, palette); }
QColor red(const QPalette &palette) { return SystemStyle::colour(SystemStyle::Colour::red, palette); }

} // namespace DockerWidgets
