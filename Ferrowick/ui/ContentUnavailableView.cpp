#include "Ferrowick/ui/ContentUnavailableView.h"

#include "Ferrowick/features/docker/ui/DockerWidgets.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Ferrowick/ui/Theme.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ContentUnavailableView::ContentUnavailableView(const QString &symbol, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(40, 20, 40, 20);
    column->setSpacing(8);
    column->addStretch(1);

    auto *icon = new QLabel(this);
    icon->setAlignment(Qt::AlignCenter);
    SystemStyle::setSymbol(icon, symbol, 44, [](const QPalette &p) { return Theme::secondary(p); });
    column->addWidget(icon);
    column->addSpacing(4);

    title_ = DockerWidgets::plainLabel(QString(), SystemStyle::title3(), this);
    QFont bold = title_->font();
    bold.setWeight(QFont::Bold);
    title_->setFont(bold);
    title_->setAlignment(Qt::AlignCenter);
    column->addWidget(title_);

    description_ = DockerWidgets::plainLabel(QString(), SystemStyle::body(), this);
    description_->setAlignment(Qt::AlignCenter);
    description_->setWordWrap(true);
    SystemStyle::setSecondaryText(description_);
    description_->hide();
    column->addWidget(description_);

    detail_ = DockerWidgets::plainLabel(QString(), SystemStyle::caption(), this);
    detail_->setAlignment(Qt::AlignCenter);
    detail_->setWordWrap(true);
    detail_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    SystemStyle::setSecondaryText(detail_);
    detail_->hide();
    column->addWidget(detail_);

    action_ = DockerWidgets::prominentButton(QString(), this);
    action_->hide();
    connect(action_, &QPushButton::clicked, this, &ContentUnavailableView::actionTriggered);
    column->addSpacing(6);
    column->addWidget(action_, 0, Qt::AlignHCenter);
    column->addStretch(1);
}

void ContentUnavailableView::setTitle(const QString &title) { title_->setText(title); }

void ContentUnavailableView::setDescription(const QString &description)
{
    description_->setText(description);
    description_->setVisible(!description.isEmpty());
}

void ContentUnavailableView::setDetail(const QString &detail)
{
    detail_->setText(detail);
    detail_->setVisible(!detail.isEmpty());
}

void ContentUnavailableView::setAction(const QString &title)
{
    action_->setText(title);
    action_->setVisible(!title.isEmpty());
}

QString ContentUnavailableView::title() const { return title_->text(); }
QString ContentUnavailableView::description() const { return description_->text(); }
QString ContentUnavailableView::detail() const { return detail_->text(); }
