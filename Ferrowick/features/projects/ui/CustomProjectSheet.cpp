/*
 * Builds the form for a project entered by hand and turns its text into a Core::Project. A folder
 * picked in the dialog is only written into the folder field, so typed and picked folders both go
 * through project(), which also fills in a missing name or port. add() is the one place that
 * touches the store, and it closes the sheet as accepted.
 */
#include "Ferrowick/features/projects/ui/CustomProjectSheet.h"

#include "Core/PortGuesser.h"
#include "Ferrowick/features/projects/ProjectsStore.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CustomProjectSheet::CustomProjectSheet(ProjectsStore &store, const QString &home, QWidget *parent)
    : QDialog(parent), store_(store), home_(home)
{
    setObjectName(QStringLiteral("CustomProjectSheet"));
    setFixedWidth(440);
    // Default chooser, used until setFolderChooser() replaces it. It reads cwd_ when called, so it
    // may be set before that field exists. The dialog returns an empty string on cancel, which
    // becomes nullopt here.
    choose_ = [this]() -> std::optional<QString> {
        const QString dir = QFileDialog::getExistingDirectory(this, {}, cwd_->text());
        return dir.isEmpty() ? std::nullopt : std::optional<QString>(dir);
    };

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    auto *form = new QFormLayout;
    name_ = new QLineEdit(this);
    form->addRow(QStringLiteral("Name"), name_);
    auto *folderRow = new QHBoxLayout;
    cwd_ = new QLineEdit(home, this);
    auto *choose = new QPushButton(QStringLiteral("Choose\u2026"), this);
    folderRow->addWidget(cwd_, 1);
    folderRow->addWidget(choose);
    form->addRow(QStringLiteral("Folder"), folderRow);
    command_ = new QLineEdit(this);
    command_->setPlaceholderText(QStringLiteral("npm run dev"));
    form->addRow(QStringLiteral("Command"), command_);
    port_ = new QLineEdit(this);
    form->addRow(QStringLiteral("Port (optional)"), port_);
    outer->addLayout(form);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    add_ = new QPushButton(QStringLiteral("Add"), this);
    add_->setDefault(true);
    add_->setEnabled(false);
    buttons->addWidget(cancel);
    buttons->addWidget(add_);
    outer->addLayout(buttons);

    connect(choose, &QPushButton::clicked, this, &CustomProjectSheet::chooseFolder);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject); // Escape rejects too
    connect(add_, &QPushButton::clicked, this, &CustomProjectSheet::add);
    // Only emptiness counts: a command of spaces enables the button too.
    connect(command_, &QLineEdit::textChanged, this, [this](const QString &t) { add_->setEnabled(!t.isEmpty()); });
}

std::optional<quint16> CustomProjectSheet::readPort(const QString &text)
{
    QStringView digits(text);
    bool negative = false;
    if (digits.startsWith(u'+')) {
        digits = digits.sliced(1);
    } else if (digits.startsWith(u'-')) {
        negative = true;
        digits = digits.sliced(1);
    }
    if (digits.isEmpty())
        return std::nullopt;
    quint32 value = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // The limit is tested after every digit, so value is at most 65535 before the
        // multiplication and cannot overflow: "65536" is refused at its last digit, while "00080"
        // gives 80.
        value = value * 10 + quint32(c.unicode() - u'0');
        if (value > 65535)
            return std::nullopt;
    }
    // "-0" reads as 0; "-1" is refused.
    if (negative && value != 0)
        return std::nullopt;
    return quint16(value);
}

Core::Project CustomProjectSheet::project() const
{
    const QString command = command_->text();
    const QString name = name_->text().isEmpty() ? command : name_->text();
    // An empty or unreadable port is replaced by a guess from the command. A typed "0" is
    // readable, so it is kept and nothing is guessed.
    std::optional<quint16> port = readPort(port_->text());
    if (!port)
        port = Core::PortGuesser::guess(command, {}, {});
    // A folder typed as "~/code" or "code" would name no folder the shell
    // can enter: it is made absolute from the home folder.
    const QString cwd = ProjectsStore::absoluteFolder(cwd_->text(), home_);
    return Core::Project(std::nullopt, name, Core::Project::Kind::custom, cwd, command, port, std::nullopt,
                         QStringLiteral("Manual"));
}

void CustomProjectSheet::chooseFolder()
{
    // An empty function set as chooser acts like a cancel; calling it would throw.
    if (const auto folder = choose_ ? choose_() : std::nullopt)
        cwd_->setText(*folder);
}

void CustomProjectSheet::add()
{
    // Repeats the button's condition, because add() is public and can be called without the
    // button.
    if (command_->text().isEmpty())
        return;
    const Core::Project p = project();
    QList<Core::Project> custom = store_.custom();
    // A project whose id is already in the list is not added twice; the sheet still closes as
    // accepted. setCustom() takes the whole list, hence the extended copy.
    const bool present =
        std::any_of(custom.cbegin(), custom.cend(), [&](const Core::Project &c) { return c.id == p.id; });
    if (!present)
        store_.setCustom(custom + QList<Core::Project>{p});
    accept();
}
