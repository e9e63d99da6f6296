/*
 * Lets the user pick apps and one idle time, then writes the new quit rules straight to the store.
 * The picker and the stepper keep picked_ and minutes_ current while the sheet is open, and the
 * store is touched only when add runs. Cancel therefore has nothing to undo.
 */
#include "Ferrowick/features/guard/ui/AddRuleSheet.h"

#include "Ferrowick/features/guard/GuardStore.h"
#include "Ferrowick/features/guard/ui/AppPickerList.h"
#include "Ferrowick/features/guard/ui/Stepper.h"
#include "Ferrowick/ui/ClearScrollArea.h"
#include "Ferrowick/ui/FormSection.h"
#include "Ferrowick/ui/SystemStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AddRuleSheet::AddRuleSheet(GuardStore &store, AppCatalog catalog, QWidget *parent)
    : QDialog(parent), store_(store), catalog_(std::move(catalog))
{
    setWindowTitle(QStringLiteral("Quit when unused"));
    setFixedWidth(460);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);

    auto *title = new QLabel(QStringLiteral("Quit when unused"));
    title->setFont(SystemStyle::headline());
    column->addWidget(title);

    // The setter uses add_, which is created further down. That works because building the list
    // calls only the getter; the setter runs once the user flips a switch.
    picker_ = new AppPickerList({[this] { return picked_; },
                                 [this](const QStringList &ids) {
                                     picked_ = ids;
                                     add_->setEnabled(!picked_.isEmpty());
                                 }},
                                catalog_);
    auto *form = new FormSection(QString());
    form->header()->hide();
    auto *scroll = new ClearScrollArea(picker_);
    scroll->setWidgetResizable(true);
    form->addRow(scroll);
    form->setFixedHeight(300);
    column->addWidget(form);

    stepper_ = new Stepper(
        [](int m) {
            return QStringLiteral("Quit after ") + QString::number(m) + QStringLiteral(" minutes in the background");
        },
        int(Core::QuitRule::minMinutes), int(Core::QuitRule::maxMinutes), 5);
    // The value is set before the connection, so minutes_ changes only by later steps.
    stepper_->setValue(minutes_);
    connect(stepper_, &Stepper::stepped, this, [this](int m) { minutes_ = m; });
    column->addWidget(stepper_, 0, Qt::AlignLeft);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    // Without this, Cancel would become the default button when focused, and Enter would close the
    // sheet instead of adding.
    cancel_->setAutoDefault(false);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel_);
    add_ = new QPushButton(QStringLiteral("Add"));
    add_->setDefault(true);
    add_->setEnabled(false);
    connect(add_, &QPushButton::clicked, this, &AddRuleSheet::add);
    buttons->addWidget(add_);
    column->addLayout(buttons);
}

void AddRuleSheet::add()
{
    // add is public and can be called without the button, so the disabled state alone does not
    // rule out an empty pick.
    if (picked_.isEmpty())
        return;
    for (const QString &id : std::as_const(picked_)) {
        // The rules are read again for each id, so one appended in an earlier round is seen. With
        // A and B picked and a rule for A in place, only B is appended, with the minutes chosen
        // here.
        QList<Core::QuitRule> rules = store_.quitRules();
        const bool hasRule =
            std::any_of(rules.cbegin(), rules.cend(), [&](const Core::QuitRule &rule) { return rule.bundleID == id; });
        if (hasRule)
            continue;
        rules.append({id, catalog_.displayName(id), minutes_});
        store_.setQuitRules(rules);
    }
    accept();
}
