/*
 * Keeps one integer inside a fixed range and shows it as a titled label between two buttons.
 * Button clicks go through stepBy, which announces a change, while setValue changes the value
 * silently, so code that follows a store back cannot set off a loop of signals. Both end in sync,
 * which redraws the label and greys out a button at its limit.
 */
#include "Ferrowick/features/guard/ui/Stepper.h"

#include "Ferrowick/ui/SystemStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

Stepper::Stepper(std::function<QString(int)> title, int minimum, int maximum, int step, QWidget *parent)
    : QWidget(parent), title_(std::move(title)), minimum_(minimum), maximum_(maximum), step_(step), value_(minimum)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    label_ = new QLabel;
    label_->setFont(SystemStyle::body());
    row->addWidget(label_);
    down_ = new QToolButton;
    down_->setText(QStringLiteral("−"));
    down_->setAccessibleName(QStringLiteral("Decrement"));
    down_->setAutoRepeat(true);
    up_ = new QToolButton;
    up_->setText(QStringLiteral("+"));
    up_->setAccessibleName(QStringLiteral("Increment"));
    up_->setAutoRepeat(true);
    for (QToolButton *b : {down_, up_})
        b->setFixedSize(22, 20);
    row->addWidget(down_);
    row->addWidget(up_);
    connect(down_, &QToolButton::clicked, this, [this] { stepBy(-1); });
    connect(up_, &QToolButton::clicked, this, [this] { stepBy(1); });
    // Needs the label and both buttons to exist, since it writes to all three.
    sync();
}

void Stepper::setValue(int value)
{
    value_ = std::clamp(value, minimum_, maximum_);
    sync();
}

QString Stepper::text() const { return label_->text(); }

void Stepper::stepBy(int steps)
{
    // The last step may be shorter: with a maximum of 60 and a step of 10, 55 goes to 60, and the
    // next step down gives 50.
    const int next = std::clamp(value_ + steps * step_, minimum_, maximum_);
    if (next == value_)
        return;
    value_ = next;
    sync();
    emit stepped(value_);
}

void Stepper::sync()
{
    label_->setText(title_(value_));
    down_->setEnabled(value_ > minimum_);
    up_->setEnabled(value_ < maximum_);
}
