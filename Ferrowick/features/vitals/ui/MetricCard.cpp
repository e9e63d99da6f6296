/*
 * Builds a card from a header, a large figure, a line of detail and a foot of fixed height, and
 * keeps its accessible name in step with the texts. setValue hands the figure to RollingValue,
 * which animates from the old one to the new while it is on screen. The figure and the detail line
 * are stored only in their widgets, and the card reads them back from there when it composes the
 * name.
 */
#include "Ferrowick/features/vitals/ui/MetricCard.h"

#include "Ferrowick/features/vitals/ui/VitalsWidgets.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// The large figure. A new figure rolls in from below while the old one
// rolls out at the top, as a counter does.
class RollingValue : public QWidget {
public:
    explicit RollingValue(const QString &text, QWidget *parent = nullptr) : QWidget(parent), text_(text)
    {
        QFont f = Theme::font(26, QFont::DemiBold);
        setFont(f);
        // One line of the font is the whole height, so a figure moved up or down by that much is
        // clipped away completely.
        setFixedHeight(fontMetrics().height());
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        roll_ = new QVariantAnimation(this);
        roll_->setDuration(280);
        roll_->setEasingCurve(QEasingCurve::OutCubic);
        roll_->setStartValue(0.0);
        roll_->setEndValue(1.0);
        // The step's value is not kept: paintEvent asks the animation for it.
        connect(roll_, &QVariantAnimation::valueChanged, this, [this] { update(); });
        connect(roll_, &QVariantAnimation::finished, this, [this] {
            // An empty previous_ is what paintEvent takes as being at rest.
            previous_.clear();
            update();
        });
    }

    const QString &text() const { return text_; }
    void setText(const QString &text)
    {
        if (text == text_)
            return;
        // Off screen, or with an empty old figure, there is nothing to roll out, so the new text
        // is simply painted in place.
        previous_ = isVisible() ? text_ : QString();
        text_ = text;
        if (previous_.isEmpty()) {
            update();
            return;
        }
        // start() does nothing on a running animation, so a change midway needs the stop() to
        // begin again at 0. Stopping early does not emit finished, so the previous_ set above
        // survives.
        roll_->stop();
        roll_->start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(font());
        const QColor ink = Theme::primary(palette());
        const bool rolling = !previous_.isEmpty() && roll_->state() == QAbstractAnimation::Running;
        const qreal t = rolling ? roll_->currentValue().toReal() : 1.0;
        const qreal h = height();
        // With a height of 32 and t at 0.25, the old figure sits 8 points up at 75% opacity and
        // the new one 24 points down at 25%. At rest t is 1, which puts text_ in place at full
        // opacity.
        if (rolling) {
            p.setPen(Theme::withOpacity(ink, 1 - t));
            p.drawText(rect().translated(0, int(-h * t)), Qt::AlignLeft | Qt::AlignVCenter, previous_);
        }
        p.setPen(Theme::withOpacity(ink, t));
        p.drawText(rect().translated(0, int(h * (1 - t))), Qt::AlignLeft | Qt::AlignVCenter, text_);
    }

private:
    QString text_;
    QString previous_;
    QVariantAnimation *roll_ = nullptr;
};

} // namespace

MetricCard::MetricCard(const QString &title, const QString &symbol, const QString &value, const QString &subtitle,
                       QWidget *content, QWidget *parent)
    : GlassCard(16, parent), title_(title), symbol_(symbol), content_(content)
{
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(6);
    symbolIcon_ = new SymbolIcon(symbol, 15);
    header->addWidget(symbolIcon_);
    titleLabel_ = new QLabel(title);
    titleLabel_->setFont(SystemStyle::headline());
    SystemStyle::setSecondaryText(titleLabel_);
    header->addWidget(titleLabel_);
    header->addStretch(1);
    stack->addLayout(header);

    value_ = new RollingValue(value);
    stack->addWidget(value_);

    subtitle_ = new ElidedLabel(subtitle);
    subtitle_->setFont(SystemStyle::caption());
    SystemStyle::setSecondaryText(subtitle_);
    stack->addWidget(subtitle_);

    // The wrapper holds the fixed height, so the foot takes the same room whatever the content's
    // own size, and also when content is null.
    auto *foot = new QWidget;
    foot->setFixedHeight(contentHeight);
    auto *footStack = new QVBoxLayout(foot);
    footStack->setContentsMargins(0, 0, 0, 0);
    footStack->setSpacing(6);
    if (content_)
        footStack->addWidget(content_);
    stack->addWidget(foot);

    // Comes last because it reads the value and the subtitle back from widgets built above.
    updateAccessibleName();
}

// value_ is declared as a plain QWidget because RollingValue is local to this source file. The
// cast relies on the constructor assigning nothing else to it.
QString MetricCard::value() const { return static_cast<RollingValue *>(value_)->text(); }

QString MetricCard::subtitle() const { return subtitle_->text(); }

void MetricCard::setTitle(const QString &title)
{
    if (title == title_)
        return;
    title_ = title;
    titleLabel_->setText(title);
    updateAccessibleName();
}

void MetricCard::setSymbol(const QString &symbol)
{
    // The symbol is no part of the accessible name, so that is not rebuilt here.
    symbol_ = symbol;
    symbolIcon_->setSymbol(symbol);
}

void MetricCard::setValue(const QString &value)
{
    static_cast<RollingValue *>(value_)->setText(value);
    updateAccessibleName();
}

void MetricCard::setSubtitle(const QString &subtitle)
{
    if (subtitle == subtitle_->text())
        return;
    subtitle_->setText(subtitle);
    updateAccessibleName();
}

void MetricCard::updateAccessibleName()
{
    // The card reads as one element: its texts in order.
    setAccessibleName(title_ + QStringLiteral(", ") + value() + QStringLiteral(", ") + subtitle());
}
