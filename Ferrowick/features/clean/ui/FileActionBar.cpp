/*
 * Runs the bar under a file list, which counts the ticked files and moves them to the Trash after
 * a question. The ticks live in the store and may include paths of other lists, so each count is
 * limited to the paths in sizes_, filled by setFiles. Changes of the selection, of the busy state
 * or of the files all end in refresh, which rewrites the summary and enables the buttons.
 */
#include "Ferrowick/features/clean/ui/FileActionBar.h"

#include "Ferrowick/features/clean/FileToolStores.h"
#include "Ferrowick/features/clean/ui/CleanWidgets.h"
#include "Ferrowick/ui/SystemStyle.h"
#include "Format/Format.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

// The store, the section and the actions are kept by reference, so they must outlive the bar. No
// files are set yet, so the first refresh shows an empty selection.
FileActionBar::FileActionBar(FileToolStore &store, CleanSection &section, const CleanActions &actions,
                             std::function<void()> rescan, QWidget *parent)
    : QWidget(parent), store_(store), section_(section), actions_(actions)
{
    setObjectName(QStringLiteral("FileActionBar"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    outer->addWidget(line);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    outer->addLayout(row);
    rescan_ = new QPushButton(QStringLiteral("Rescan"), this);
    row->addWidget(rescan_);
    row->addStretch(1);
    summary_ = CleanWidgets::secondaryLabel({}, SystemStyle::body(), this);
    row->addWidget(summary_);
    trash_ = new QPushButton(QStringLiteral("Move to Trash"), this);
    CleanWidgets::makeProminent(trash_);
    row->addWidget(trash_);

    connect(rescan_, &QPushButton::clicked, this, [rescan = std::move(rescan)] { rescan(); });
    connect(trash_, &QPushButton::clicked, this, &FileActionBar::askToTrash);
    connect(&store_, &FileToolStore::selectedFilesChanged, this, &FileActionBar::refresh);
    connect(&section_, &CleanSection::busyChanged, this, &FileActionBar::refresh);
    refresh();
}

void FileActionBar::setFiles(const QList<Core::FileEntry> &files)
{
    // Built aside and then moved in, replacing the old table whole. A path listed with 5 bytes and
    // again with 7 is kept once, at 5, so it is not counted twice.
    QHash<QString, quint64> sizes;
    sizes.reserve(files.size());
    for (const Core::FileEntry &f : files)
        if (!sizes.contains(f.path))
            sizes.insert(f.path, f.size);
    sizes_ = std::move(sizes);
    refresh();
}

QSet<QString> FileActionBar::selection() const
{
    QSet<QString> out;
    for (const QString &path : store_.selectedFiles()) {
        if (sizes_.contains(path))
            out.insert(path);
    }
    return out;
}

quint64 FileActionBar::total() const
{
    // A tick outside this list adds nothing: with a = 100 and b = 50 listed and a and c ticked,
    // the sum is 100.
    quint64 sum = 0;
    for (const QString &path : store_.selectedFiles()) {
        if (const auto it = sizes_.constFind(path); it != sizes_.cend())
            sum += *it;
    }
    return sum;
}

QString FileActionBar::summaryText(qsizetype count, quint64 total)
{
    if (count == 0)
        return QStringLiteral("Nothing selected");
    return QString::number(count) + QStringLiteral(" selected · ") + byteString(total);
}

QString FileActionBar::summary() const { return summary_->text(); }

QString FileActionBar::confirmationTitle() const
{
    // The count and the size both leave out other lists' ticks, so the question names the same
    // files as the summary.
    const qsizetype n = selection().size();
    return QStringLiteral("Move ") + QString::number(n) + u' ' + itemWord(n) + QStringLiteral(" (") +
           byteString(total()) + QStringLiteral(") to the Trash?");
}

void FileActionBar::refresh()
{
    // One pass over the ticks: with thousands of them this runs on every tick.
    qsizetype n = 0;
    quint64 sum = 0;
    for (const QString &path : store_.selectedFiles()) {
        if (const auto it = sizes_.constFind(path); it != sizes_.cend()) {
            ++n;
            sum += *it;
        }
    }
    summary_->setText(summaryText(n, sum));
    // Ticks in other lists alone leave the button disabled.
    trash_->setEnabled(n > 0);
    rescan_->setEnabled(!section_.busy().has_value());
}

void FileActionBar::askToTrash()
{
    // One question at a time: a second click while one is open does nothing, nor does a click with
    // no ticks here or no way to ask.
    if (confirming_ || selection().isEmpty() || !actions_.confirm)
        return;
    confirming_ = true;
    QPointer<FileActionBar> self(this);
    // The answer may come after the bar is gone, for instance when another tool's pane has
    // replaced it, so the weak pointer is tested first. Either answer clears confirming_, or the
    // button would stay dead after a no.
    actions_.confirm(window(), {confirmationTitle(), {}, QStringLiteral("Move to Trash")}, [self](bool yes) {
        if (!self)
            return;
        self->confirming_ = false;
        if (yes)
            self->store_.trashSelected(self->sizes_);
    });
}
