#include "Ferrowick/ui/SectionCard.h"

#include "Ferrowick/ui/LinkButton.h"
#include "Ferrowick/ui/SystemStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

SectionCard::SectionCard(const QString &title, std::function<void()> show, QWidget *parent)
    : GlassCard(cornerRadius, parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(lineSpacing);
    auto *header = new QHBoxLayout;
    title_ = new QLabel(title);
    title_->setFont(SystemStyle::headline());
    header->addWidget(title_);
    header->addStretch(1);
    show_ = new LinkButton(QStringLiteral("Show"));
    connect(show_, &QAbstractButton::clicked, this, std::move(show));
    header->addWidget(show_);
    column->addLayout(header);
    body_ = new QVBoxLayout;
    body_->setContentsMargins(0, 0, 0, 0);
    body_->setSpacing(lineSpacing);
    column->addLayout(body_);
}

void SectionCard::clearBody()
{
    while (QLayoutItem *item = body_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}
