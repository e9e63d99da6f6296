/*
 * Builds a card as a header row above a body layout that the owner fills and empties. Text lines
 * added here and rows the owner puts in the body share that one layout, which clearBody and
 * lineTexts walk.
 */
#include "Ferrowick/ui/SectionCard.h"

#include "Ferrowick/ui/LinkButton.h"
#include "Ferrowick/ui/SystemStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

SectionCard::SectionCard(const QString &title, const QString &showName, std::function<void()> show, QWidget *parent)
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
    show_->setAccessibleName(showName);
    // With the card as context, the callback is disconnected when the card is destroyed.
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
    // takeAt hands over the item, and deleting an item does not delete its widget, so both go
    // here. Pointers returned by addLine dangle afterwards.
    while (QLayoutItem *item = body_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

QLabel *SectionCard::addLine(const QString &text)
{
    auto *line = new QLabel(text);
    line->setFont(SystemStyle::body());
    SystemStyle::setSecondaryText(line);
    body_->addWidget(line);
    return line;
}

QStringList SectionCard::lineTexts(const QStringList &parts) const
{
    QStringList out;
    for (int i = 0; i < body_->count(); ++i) {
        QWidget *line = body_->itemAt(i)->widget();
        if (!line)
            continue;
        if (auto *label = qobject_cast<QLabel *>(line)) {
            out << label->text();
            continue;
        }
        // A name with no label in the row is skipped and leaves no extra space; a row with none of
        // them still adds an empty string.
        QStringList texts;
        for (const QString &name : parts)
            if (auto *label = line->findChild<QLabel *>(name))
                texts << label->text();
        out << texts.join(u' ');
    }
    return out;
}
